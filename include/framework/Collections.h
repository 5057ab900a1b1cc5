/*
 * Keeps elements in two template stores and gives them concrete classes for common element types.
 * ArrayStore holds its elements in one std::vector and checks indexes before use, while ListStore
 * links separately allocated nodes and hands them out as opaque POSITION values. The concrete
 * classes add little beyond DECLARE_DYNAMIC and a public constructor, since the stores' own
 * constructors are protected. CTypedPtrArray then lays typed signatures over a pointer array.
 * Misuse such as a bad array index or reading the head of an empty list ends in
 * AfxThrowInvalidArgException.
 */
#pragma once
// Growable arrays and linked lists of the framework.
#include "framework/CObject.h"
#include "framework/CString.h"
#include "framework/Exceptions.h"

#include <cstddef>
#include <utility>
#include <vector>

// An incomplete type here, so a POSITION can be kept and tested for null but not followed;
// ListStore casts it back to its private Node.
struct MarvanePositionNode;
// Names an element of a list.
typedef MarvanePositionNode* POSITION;

namespace marvane::framework {

// Storage shared by the framework's arrays. Indexes out of range throw CInvalidArgException.
template <class T, class ARG = T> class ArrayStore : public CObject {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    // Gives -1 for an empty array, so a loop running up to and including this value does nothing
    // then.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_data.empty(); }

    // nGrowBy, when not -1, is the number of elements added to the reserve when the array grows.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        if (nNewSize < 0)
            AfxThrowInvalidArgException();
        // -1 keeps the growth step of an earlier call. A step of 0 is stored, but Reserve then
        // doubles just as it does for -1.
        if (nGrowBy >= 0)
            m_nGrowBy = nGrowBy;
        Reserve(static_cast<size_t>(nNewSize));
        // Added elements are T(), so pointers start as null and numbers as 0. Shrinking destroys
        // the tail but keeps the capacity, unlike RemoveAll.
        m_data.resize(static_cast<size_t>(nNewSize), T());
    }

    T GetAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG newElement) { m_data[Checked(nIndex)] = newElement; }
    // The reference points into the vector, so a later call that reallocates, such as Add or
    // SetAtGrow, leaves it dangling.
    T& ElementAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
    const T& ElementAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
    T& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    T operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    T* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
    const T* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }

    // Sets the element, growing the array when nIndex is past its end.
    void SetAtGrow(INT_PTR nIndex, ARG newElement) {
        if (nIndex < 0)
            AfxThrowInvalidArgException();
        // Setting index 5 in an array of 2 makes the size 6; elements 2 to 4 are left as T().
        if (nIndex >= GetSize())
            SetSize(nIndex + 1);
        m_data[static_cast<size_t>(nIndex)] = newElement;
    }
    INT_PTR Add(ARG newElement) {
        Reserve(m_data.size() + 1);
        m_data.push_back(newElement);
        return GetUpperBound();
    }
    // Appends a copy of src's elements (src may be this array); returns the first new index.
    INT_PTR Append(const ArrayStore& src) {
        INT_PTR old = GetSize();
        // The copy is taken before Reserve, which may move the storage being read when src is this
        // array. A self-append of 3 elements returns 3 and leaves 6.
        std::vector<T> copy(src.m_data);
        Reserve(m_data.size() + copy.size());
        m_data.insert(m_data.end(), copy.begin(), copy.end());
        return old;
    }
    void Copy(const ArrayStore& src) {
        // Only the elements are taken over; this array keeps its own growth step.
        if (&src != this)
            m_data = src.m_data;
    }
    // Inserts nCount copies at nIndex; an index past the end grows the array first.
    void InsertAt(INT_PTR nIndex, ARG newElement, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount < 0)
            AfxThrowInvalidArgException();
        // Inserting at 5 into an array of 2 first pads it to 5 elements, so the new one lands at
        // index 5 and the size becomes 6.
        if (nIndex > GetSize())
            SetSize(nIndex);
        T value = newElement;
        Reserve(m_data.size() + static_cast<size_t>(nCount));
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), value);
    }
    void InsertAt(INT_PTR nStartIndex, const ArrayStore* pNewArray) {
        if (!pNewArray || nStartIndex < 0)
            AfxThrowInvalidArgException();
        if (nStartIndex > GetSize())
            SetSize(nStartIndex);
        // vector::insert must not be given iterators into the vector it changes, which would
        // happen if pNewArray were this array.
        std::vector<T> copy(pNewArray->m_data);
        Reserve(m_data.size() + copy.size());
        m_data.insert(m_data.begin() + nStartIndex, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
        // A count of 0 is accepted and removes nothing, even when nIndex equals the size.
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize())
            AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }
    void RemoveAll() {
        // clear alone would keep the capacity. Stored pointers are dropped here without deleting
        // what they point to.
        m_data.clear();
        m_data.shrink_to_fit();
    }
    void FreeExtra() { m_data.shrink_to_fit(); }

protected:
    ArrayStore() = default;

private:
    size_t Checked(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<size_t>(nIndex);
    }
    // Raises the capacity by the growth step, or doubles it when no positive step is set, starting
    // from 4. Adding one by one to an empty array thus gives 4, 8, 16; with a step of 10, capacity
    // 4 goes to 14. A request beyond that target is reserved as asked.
    void Reserve(size_t wanted) {
        if (wanted <= m_data.capacity())
            return;
        size_t grow = m_nGrowBy > 0 ? static_cast<size_t>(m_nGrowBy) : m_data.capacity();
        size_t target = m_data.capacity() + (grow ? grow : 4);
        m_data.reserve(target > wanted ? target : wanted);
    }

    std::vector<T> m_data;
    INT_PTR m_nGrowBy = -1;
};

// Storage of the framework's doubly linked lists; POSITION names a node.
template <class T, class ARG = T> class ListStore : public CObject {
    // AddHead, AddTail and the insert methods fill a Node by brace initialisation in this order,
    // so moving a field means changing them too.
    struct Node {
        Node* next;
        Node* prev;
        T data;
    };

public:
    ~ListStore() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    T& GetHead() { return Head()->data; }
    const T& GetHead() const { return Head()->data; }
    T& GetTail() { return Tail()->data; }
    const T& GetTail() const { return Tail()->data; }

    // The old head's back link, or m_pTail if the list was empty, is pointed at the new node
    // before m_pHead moves. Head and tail are therefore null together or set together.
    POSITION AddHead(ARG newElement) {
        Node* n = new Node{m_pHead, nullptr, newElement};
        (m_pHead ? m_pHead->prev : m_pTail) = n;
        m_pHead = n;
        ++m_nCount;
        return Pos(n);
    }
    POSITION AddTail(ARG newElement) {
        Node* n = new Node{nullptr, m_pTail, newElement};
        (m_pTail ? m_pTail->next : m_pHead) = n;
        m_pTail = n;
        ++m_nCount;
        return Pos(n);
    }
    void AddTail(const ListStore* pNewList) {
        if (!pNewList)
            AfxThrowInvalidArgException();
        // The count is read before anything is added, so appending a list to itself stops after
        // the original elements instead of chasing its own growing tail.
        INT_PTR n = pNewList->m_nCount;
        for (Node* p = pNewList->m_pHead; n-- > 0; p = p->next)
            AddTail(p->data);
    }
    T RemoveHead() {
        Node* n = Head();
        // The value is copied out first because Unlink deletes the node.
        T value = n->data;
        Unlink(n);
        return value;
    }
    T RemoveTail() {
        Node* n = Tail();
        T value = n->data;
        Unlink(n);
        return value;
    }
    void RemoveAll() {
        while (m_pHead)
            Unlink(m_pHead);
    }

    POSITION GetHeadPosition() const { return Pos(m_pHead); }
    POSITION GetTailPosition() const { return Pos(m_pTail); }
    // Returns the element at rPosition and moves rPosition on, to null after the tail. Loop while
    // the position is not null, since passing null throws. As the position has already advanced,
    // the node just returned may be removed during the loop.
    T& GetNext(POSITION& rPosition) {
        Node* n = At(rPosition);
        rPosition = Pos(n->next);
        return n->data;
    }
    const T& GetNext(POSITION& rPosition) const {
        Node* n = At(rPosition);
        rPosition = Pos(n->next);
        return n->data;
    }
    T& GetPrev(POSITION& rPosition) {
        Node* n = At(rPosition);
        rPosition = Pos(n->prev);
        return n->data;
    }
    const T& GetPrev(POSITION& rPosition) const {
        Node* n = At(rPosition);
        rPosition = Pos(n->prev);
        return n->data;
    }
    T& GetAt(POSITION position) { return At(position)->data; }
    const T& GetAt(POSITION position) const { return At(position)->data; }
    void SetAt(POSITION pos, ARG newElement) { At(pos)->data = newElement; }
    void RemoveAt(POSITION position) { Unlink(At(position)); }

    // A null position means the head here and the tail in InsertAfter, so neither throws for it.
    POSITION InsertBefore(POSITION position, ARG newElement) {
        if (!position)
            return AddHead(newElement);
        Node* at = At(position);
        Node* n = new Node{at, at->prev, newElement};
        (at->prev ? at->prev->next : m_pHead) = n;
        at->prev = n;
        ++m_nCount;
        return Pos(n);
    }
    POSITION InsertAfter(POSITION position, ARG newElement) {
        if (!position)
            return AddTail(newElement);
        Node* at = At(position);
        Node* n = new Node{at->next, at, newElement};
        (at->next ? at->next->prev : m_pTail) = n;
        at->next = n;
        ++m_nCount;
        return Pos(n);
    }
    // The first node after startAfter (from the head when null) holding searchValue.
    POSITION Find(ARG searchValue, POSITION startAfter = nullptr) const {
        // Passing the previous result back as startAfter continues with the next match. Pointer
        // lists compare addresses, not the objects behind them.
        Node* n = startAfter ? At(startAfter)->next : m_pHead;
        for (; n; n = n->next)
            if (n->data == searchValue)
                return Pos(n);
        return nullptr;
    }
    // The node at a zero-based index; null when out of range.
    POSITION FindIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        // Walks from the head, so the cost grows with the index; prefer GetNext for a full pass.
        Node* n = m_pHead;
        while (nIndex-- > 0)
            n = n->next;
        return Pos(n);
    }

protected:
    ListStore() = default;

private:
    static POSITION Pos(Node* n) { return reinterpret_cast<POSITION>(n); }
    // Tests for null and nothing more: the position must name a node that is still in this list.
    static Node* At(POSITION p) {
        if (!p)
            AfxThrowInvalidArgException();
        return reinterpret_cast<Node*>(p);
    }
    Node* Head() const {
        if (!m_pHead)
            AfxThrowInvalidArgException();
        return m_pHead;
    }
    Node* Tail() const {
        if (!m_pTail)
            AfxThrowInvalidArgException();
        return m_pTail;
    }
    // Closes the gap from both sides, moving m_pHead or m_pTail when the node was at an end, and
    // then frees it. A position naming this node is invalid afterwards.
    void Unlink(Node* n) {
        (n->prev ? n->prev->next : m_pHead) = n->next;
        (n->next ? n->next->prev : m_pTail) = n->prev;
        delete n;
        --m_nCount;
    }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};

} // namespace marvane::framework

class MARVANE_API CPtrArray : public marvane::framework::ArrayStore<void*> {
    DECLARE_DYNAMIC(CPtrArray)
public:
    CPtrArray() = default;
};

// Holds plain pointers; removing an element or destroying the array does not delete the object.
class MARVANE_API CObArray : public marvane::framework::ArrayStore<CObject*> {
    DECLARE_DYNAMIC(CObArray)
public:
    CObArray() = default;
};

// Elements are stored as CString but passed in as LPCSTR, so SetAt, InsertAt and SetAtGrow take
// character pointers while GetAt returns a CString.
class MARVANE_API CStringArray : public marvane::framework::ArrayStore<CString, LPCSTR> {
    DECLARE_DYNAMIC(CStringArray)
public:
    CStringArray() = default;
    // Declaring any Add here hides the base's, which is why the LPCSTR form is repeated beside
    // this one.
    INT_PTR Add(const CString& s) { return ArrayStore::Add(static_cast<LPCSTR>(s)); }
    INT_PTR Add(LPCSTR s) { return ArrayStore::Add(s); }
};

class MARVANE_API CDWordArray : public marvane::framework::ArrayStore<DWORD> {
    DECLARE_DYNAMIC(CDWordArray)
public:
    CDWordArray() = default;
};

class MARVANE_API CUIntArray : public marvane::framework::ArrayStore<UINT> {
    DECLARE_DYNAMIC(CUIntArray)
public:
    CUIntArray() = default;
};

class MARVANE_API CPtrList : public marvane::framework::ListStore<void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    CPtrList() = default;
};

class MARVANE_API CObList : public marvane::framework::ListStore<CObject*> {
    DECLARE_DYNAMIC(CObList)
public:
    CObList() = default;
};

// An array of TYPE pointers kept in a CPtrArray or CObArray.
template <class BASE, class TYPE> class CTypedPtrArray : public BASE {
public:
    // These members hide the base's rather than override them, so calls through a BASE reference
    // use the untyped versions.
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE::GetAt(nIndex)); }
    // Reinterprets the stored slot itself so that it can be assigned through. This needs TYPE to
    // be a pointer whose value equals the stored one, that is, with no address adjustment between
    // TYPE and the base's element type.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE::Add(newElement); }
    INT_PTR Append(const CTypedPtrArray& src) { return BASE::Append(src); }
    void Copy(const CTypedPtrArray& src) { BASE::Copy(src); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
        BASE::InsertAt(nIndex, newElement, nCount);
    }
    void InsertAt(INT_PTR nStartIndex, CTypedPtrArray* pNewArray) {
        BASE::InsertAt(nStartIndex, pNewArray);
    }
    TYPE* GetData() { return reinterpret_cast<TYPE*>(BASE::GetData()); }
    const TYPE* GetData() const { return reinterpret_cast<const TYPE*>(BASE::GetData()); }
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};
