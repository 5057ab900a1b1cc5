#include "framework/CObject.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {
std::mutex& RegistryLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::vector<const CRuntimeClass*>& Registry() {
    static auto* v = new std::vector<const CRuntimeClass*>;
    return *v;
}
} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};
static CRuntimeClassRegistrar marvane_registrar_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const {
    return RUNTIME_CLASS(CObject);
}
CObject::~CObject() = default;

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

CObject* CRuntimeClass::CreateObject() const {
    if (!m_pfnCreateObject)
        return nullptr;
    return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    if (!pBaseClass)
        return FALSE;
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

void CRuntimeClass::Register(const CRuntimeClass* pClass) {
    std::lock_guard<std::mutex> g(RegistryLock());
    Registry().push_back(pClass);
}

void CRuntimeClass::Unregister(const CRuntimeClass* pClass) {
    std::lock_guard<std::mutex> g(RegistryLock());
    auto& r = Registry();
    for (auto it = r.begin(); it != r.end(); ++it)
        if (*it == pClass) {
            r.erase(it);
            break;
        }
}

const CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
    if (!lpszClassName)
        return nullptr;
    std::lock_guard<std::mutex> g(RegistryLock());
    for (const CRuntimeClass* c : Registry())
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0)
            return c;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* lpszClassName) {
    const CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}
