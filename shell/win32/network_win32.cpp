// The network list manager's connectivity events, as a connection point sink.

#include <windows.h>

#include <initguid.h>
#include <netlistmgr.h>
#include <ocidl.h>

#include "network_win32.h"
#include "webview2/com.h"

namespace shell::win32 {

namespace {

using webview2::ComObject;

// The events' interface, with its IID where the shared COM object looks.
struct ListManagerEvents : INetworkListManagerEvents {
    static inline const GUID iid = IID_INetworkListManagerEvents;
};

class Sink final : public ComObject<ListManagerEvents> {
public:
    explicit Sink(std::function<void(bool)> on_change) : m_on_change(std::move(on_change)) {}

    HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
        if (m_on_change) m_on_change(connectivity != NLM_CONNECTIVITY_DISCONNECTED);
        return S_OK;
    }

    // The watch is over: no more calls, whatever the system still sends.
    void stop() { m_on_change = nullptr; }

private:
    std::function<void(bool)> m_on_change;
};

class ListManagerWatch final : public NetworkWatch {
public:
    ListManagerWatch(IConnectionPoint* point, Sink* sink, DWORD cookie)
        : m_point(point), m_sink(sink), m_cookie(cookie) {}
    ~ListManagerWatch() override {
        m_sink->stop();
        m_point->Unadvise(m_cookie);
        m_point->Release();
        m_sink->Release();
    }

private:
    IConnectionPoint* m_point;
    Sink* m_sink;
    DWORD m_cookie;
};

}  // namespace

std::unique_ptr<NetworkWatch> watch_network(std::function<void(bool connected)> on_change) {
    INetworkListManager* manager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                reinterpret_cast<void**>(&manager))))
        return nullptr;
    IConnectionPointContainer* container = nullptr;
    HRESULT found =
        manager->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    manager->Release();
    if (FAILED(found)) return nullptr;
    IConnectionPoint* point = nullptr;
    found = container->FindConnectionPoint(IID_INetworkListManagerEvents, &point);
    container->Release();
    if (FAILED(found)) return nullptr;
    auto* sink = new Sink(std::move(on_change));
    DWORD cookie = 0;
    if (FAILED(point->Advise(sink, &cookie))) {
        point->Release();
        sink->Release();
        return nullptr;
    }
    return std::make_unique<ListManagerWatch>(point, sink, cookie);
}

}  // namespace shell::win32
