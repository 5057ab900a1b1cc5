// Two-dimensional DFT by direct summation. Each coefficient is one sum over the grid, rows in
// the outer loop and columns in the inner loop; the full transform hands whole coefficients to
// worker threads, so the values do not depend on how many threads run.
#include "CFourier.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

// Every product is rounded on its own: no fused multiply-add, whatever the target.
#if defined(__FMA__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

// 2 pi rounded to float, negated.
constexpr double kMinusTwoPiF = -6.2831854820251465;

// Step-by-step counters, one pair per form, shared by every object.
struct StepCounters {
    unsigned int u = 0;
    unsigned int v = 0;
};
StepCounters g_stepComplex;
StepCounters g_stepReal;

inline float Angle(double ux, double vy) {
    return static_cast<float>((ux + vy) * kMinusTwoPiF);
}

// Coefficient (u, v) of a complex grid, in plain floats: the same operations as CComplex. Each
// term's factor e = ComplexExp(0, angle) is (cos angle, sin angle) rounded to float (its
// exponential is exactly 1), and e * f is CComplex::operator*: (f.re*e.re - e.im*f.im,
// e.im*f.re + f.im*e.re), each product and sum rounded to float.
CComplex Coefficient(const CComplex* f, unsigned int w, unsigned int h, bool normalise,
                     const double* colTerms, const double* rowTerms) {
    float sr = 0.0f, si = 0.0f;
    std::size_t i = 0;
    for (unsigned int y = 0; y < h; ++y) {
        const double vy = rowTerms[y];
        for (unsigned int x = 0; x < w; ++x, ++i) {
            const double angle = static_cast<double>(Angle(colTerms[x], vy));
            const float c = static_cast<float>(std::cos(angle));
            const float s = static_cast<float>(std::sin(angle));
            const float fr = f[i].GetReal(), fi = f[i].GetIma();
            const float pr = fr * c - s * fi;
            const float pi = s * fr + fi * c;
            sr += pr;
            si += pi;
        }
    }
    if (normalise) {
        const float n = static_cast<float>(static_cast<std::uint64_t>(w) * h);
        sr = sr / n;
        si = si / n;
    }
    return CComplex(sr, si);
}

unsigned int ThreadCount(std::size_t coefficients, std::size_t terms) {
    unsigned int n = std::thread::hardware_concurrency();
    if (const char* env = std::getenv("MARVANE_DFT_THREADS")) {
        char* end = nullptr;
        long v = std::strtol(env, &end, 10);
        if (end != env && v > 0)
            n = static_cast<unsigned int>(std::min<long>(v, 1024));
    }
    if (n == 0)
        n = 1;
    // Threads pay off once the whole transform takes more than a fraction of a millisecond.
    if (coefficients * terms < (1u << 15))
        n = 1;
    return static_cast<unsigned int>(std::min<std::size_t>(n, coefficients));
}

// Worker threads for the full transform, started on first use (never at load) and kept for the
// later transforms, so that small grids do not pay for starting threads on every call. One
// transform uses the pool at a time; another one meanwhile runs on its caller alone.
class DftPool {
public:
    // The pool, made on first call; a child process after fork gets a new one.
    static DftPool& Get() {
        static std::once_flag once;
        std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { s_pool = nullptr; }); });
        std::lock_guard<std::mutex> g(s_make);
        if (!s_pool)
            s_pool = new DftPool; // kept to the end: its threads wait on it
        return *s_pool;
    }

    // Runs fn on the caller and on up to helpers pool threads at once; false (fn not run) when
    // another transform holds the pool.
    bool Run(unsigned int helpers, const std::function<void()>& fn) {
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (!busy)
            return false;
        helpers = Grow(helpers);
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_job = &fn;
            m_wanted = helpers;
            m_taken = 0;
        }
        m_wake.notify_all();
        fn();
        std::unique_lock<std::mutex> l(m_lock);
        m_wanted = m_taken; // helpers that have not started are no longer needed
        m_done.wait(l, [this] { return m_running == 0; });
        m_job = nullptr;
        m_wanted = m_taken = 0;
        return true;
    }

private:
    // Starts threads up to n; returns how many there are (fewer when the system refuses more).
    unsigned int Grow(unsigned int n) {
        while (m_threads < n) {
            try {
                std::thread(&DftPool::Loop, this).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++m_threads;
        }
        return std::min(n, m_threads);
    }

    void Loop() {
        std::unique_lock<std::mutex> l(m_lock);
        for (;;) {
            m_wake.wait(l, [this] { return m_taken < m_wanted; });
            ++m_taken;
            ++m_running;
            const std::function<void()>* job = m_job;
            l.unlock();
            (*job)();
            l.lock();
            if (--m_running == 0)
                m_done.notify_all();
        }
    }

    static inline DftPool* s_pool = nullptr;
    static inline std::mutex s_make;

    std::mutex m_busy; // held by the transform that uses the pool
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    const std::function<void()>* m_job = nullptr;
    unsigned int m_wanted = 0, m_taken = 0, m_running = 0;
    unsigned int m_threads = 0; // changed under m_busy only
};

} // namespace

CFourier::CFourier(unsigned int nW, unsigned int nH)
    : m_pDFT(nullptr), m_pDFTAbs(nullptr), m_nW(nW), m_nH(nH), m_pnRefs(nullptr) {
    const std::size_t n = static_cast<std::size_t>(nW) * nH;
    m_pDFT = new CComplex[n];
    m_pDFTAbs = new float[n]();
    m_pnRefs = new std::atomic<long>(1);
}

CFourier::CFourier(const CFourier& f)
    : m_pDFT(f.m_pDFT), m_pDFTAbs(f.m_pDFTAbs), m_nW(f.m_nW), m_nH(f.m_nH), m_pnRefs(f.m_pnRefs) {
    if (m_pnRefs)
        m_pnRefs->fetch_add(1);
}

CFourier& CFourier::operator=(const CFourier& f) {
    if (this == &f || m_pnRefs == f.m_pnRefs)
        return *this;
    if (f.m_pnRefs)
        f.m_pnRefs->fetch_add(1);
    Release();
    m_pDFT = f.m_pDFT;
    m_pDFTAbs = f.m_pDFTAbs;
    m_nW = f.m_nW;
    m_nH = f.m_nH;
    m_pnRefs = f.m_pnRefs;
    return *this;
}

CFourier::~CFourier() {
    Release();
}

void CFourier::Release() {
    if (m_pnRefs && m_pnRefs->fetch_sub(1) == 1) {
        delete[] m_pDFT;
        delete[] m_pDFTAbs;
        delete m_pnRefs;
    }
    m_pDFT = nullptr;
    m_pDFTAbs = nullptr;
    m_pnRefs = nullptr;
}

void CFourier::ComputeDFT(CComplex* pData, bool bNormalise) {
    if (!pData || !m_pDFT || !m_pDFTAbs)
        return;
    const unsigned int w = m_nW, h = m_nH;
    const std::size_t count = static_cast<std::size_t>(w) * h;
    if (count == 0)
        return;

    // The per-column and per-row quotients u * x / W and v * y / H of coefficient (u, v).
    auto work = [&](std::size_t first, std::size_t last) {
        std::vector<double> colTerms(w), rowTerms(h);
        unsigned int tableU = ~0u, tableV = ~0u;
        for (std::size_t idx = first; idx < last; ++idx) {
            const unsigned int u = static_cast<unsigned int>(idx % w);
            const unsigned int v = static_cast<unsigned int>(idx / w);
            if (u != tableU) {
                for (unsigned int x = 0; x < w; ++x)
                    colTerms[x] = static_cast<double>(u) * x / w;
                tableU = u;
            }
            if (v != tableV) {
                for (unsigned int y = 0; y < h; ++y)
                    rowTerms[y] = static_cast<double>(v) * y / h;
                tableV = v;
            }
            CComplex s = Coefficient(pData, w, h, bNormalise, colTerms.data(), rowTerms.data());
            m_pDFT[idx] = s;
            m_pDFTAbs[idx] = s.GetMagnitude();
        }
    };

    const unsigned int threads = ThreadCount(count, count);
    if (threads <= 1) {
        work(0, count);
        return;
    }
    // Short runs of coefficients taken in turn (a few thousand terms each), so that the threads
    // finish together.
    const std::size_t chunk =
        std::max<std::size_t>(1, std::min<std::size_t>(count / (threads * 8), 4096 / count));
    std::atomic<std::size_t> next{0};
    const std::function<void()> worker = [&] {
        for (;;) {
            const std::size_t first = next.fetch_add(chunk);
            if (first >= count)
                return;
            work(first, std::min(count, first + chunk));
        }
    };
    // Threads that cannot be started, or a pool busy with another transform, leave the work to
    // the threads there are.
    if (!DftPool::Get().Run(threads - 1, worker))
        worker();
}

void CFourier::ComputeDFT(float* pData, bool bNormalise) {
    if (!pData)
        return;
    const std::size_t count = static_cast<std::size_t>(m_nW) * m_nH;
    CComplex* grid = new (std::nothrow) CComplex[count];
    if (!grid)
        return;
    for (std::size_t i = 0; i < count; ++i)
        grid[i] = CComplex(pData[i], 0.0f);
    ComputeDFT(grid, bNormalise);
    delete[] grid;
}

namespace {

template <class Sample>
long Step(StepCounters& c, const Sample* f, bool normalise, bool restart, unsigned int w,
          unsigned int h, CComplex* dft, float* dftAbs) {
    if (restart) {
        if (!f)
            return -1;
        c.u = 0;
        c.v = 0;
        return static_cast<long>(static_cast<std::uint64_t>(w) * h);
    }
    if (!f || !dft || !dftAbs)
        return -1;
    // Past the last coefficient (or counters left by a larger grid): nothing to compute.
    if (c.v >= h || c.u >= w)
        return 0;
    const std::size_t idx = static_cast<std::size_t>(c.u) + static_cast<std::size_t>(c.v) * w;
    CComplex s;
    std::size_t i = 0;
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x, ++i) {
            const double ux = static_cast<double>(c.u) * x / w;
            const double vy = static_cast<double>(c.v) * y / h;
            CComplex e = CComplex::ComplexExp(CComplex(0.0f, Angle(ux, vy)));
            s += e * f[i];
        }
    if (normalise)
        s /= static_cast<float>(static_cast<std::uint64_t>(w) * h);
    dft[idx] = s;
    dftAbs[idx] = s.GetMagnitude();
    if (++c.u == w) {
        c.u = 0;
        ++c.v;
    }
    return static_cast<long>(static_cast<std::int64_t>(h - c.v) * w - c.u);
}

} // namespace

long CFourier::ComputeDFT_StepByStep(CComplex* pData, bool bNormalise, bool bRestart) {
    return Step(g_stepComplex, pData, bNormalise, bRestart, m_nW, m_nH, m_pDFT, m_pDFTAbs);
}

long CFourier::ComputeDFT_StepByStep(float* pData, bool bNormalise, bool bRestart) {
    return Step(g_stepReal, pData, bNormalise, bRestart, m_nW, m_nH, m_pDFT, m_pDFTAbs);
}
