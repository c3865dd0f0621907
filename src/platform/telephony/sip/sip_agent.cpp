#include "platform/telephony/sip/sip_agent.h"

#include "platform/telephony/sip/sip_account.h"
#include "platform/telephony/sip/sip_dialog.h"
#include "platform/telephony/sip/sip_endpoint.h"
#include "platform/telephony/sip/sip_loop.h"

#include "platform/telephony/telephony.h"

#include <QHostInfo>
#include <QMetaObject>

#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <re.h>

namespace Tel {

namespace {

constexpr uint64_t kUnregisterWaitMs = 2000; // at the end, for the registrars to answer

} // namespace

// The loop core: the agent's thread, its queue, the accounts and the dialogs. Everything runs
// in the agent's thread, except the constructor's and the destructor's hand-overs and
// answerFromProgram(), which runs in the program's thread inside the loop's lock.
class SipAgentLoop final : public SipLoop {
public:
    explicit SipAgentLoop(const QList<SipLineConfig> &lines)
    {
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        m_thread = std::thread([this, lines, &ready] { run(lines, ready); });
        started.wait();
    }

    ~SipAgentLoop()
    {
        if (!push([this] { shutDown(); }))
            return; // the loop never came up; the thread has ended
        if (m_thread.joinable())
            m_thread.join();
    }

    bool push(std::function<void()> step) override
    {
        if (!m_queue) {
            if (m_thread.joinable())
                m_thread.join();
            return false;
        }
        auto *owned = new std::function<void()>(std::move(step));
        if (mqueue_push(m_queue, 0, owned) != 0) {
            delete owned;
            return false;
        }
        return true;
    }

    void post(const SipEvent &event) override { SipAgent::instance().post(event); }

    void trace(int address, const QString &text) override
    {
        SipEvent event;
        event.kind = SipEvent::Kind::Trace;
        event.address = address;
        event.text = text;
        post(event);
    }

    SipDialog *dialogOf(int call) override
    {
        const auto found = m_dialogs.find(call);
        return found == m_dialogs.end() ? nullptr : found->second.get();
    }

    const SipDialog *dialogOf(const SipAccount &account, const struct sip_msg *msg) const override
    {
        for (const auto &[call, dialog] : m_dialogs) {
            if (dialog->holds(account, msg))
                return dialog.get();
        }
        return nullptr;
    }

    void keep(std::unique_ptr<SipDialog> dialog) override
    {
        const int call = dialog->id;
        m_dialogs[call] = std::move(dialog);
    }

    void forget(int call) override
    {
        const auto found = m_dialogs.find(call);
        if (found == m_dialogs.end())
            return;
        std::unique_ptr<SipDialog> dialog = std::move(found->second);
        m_dialogs.erase(found);
        dialog->close();
    }

    SipAccount *accountOf(int address)
    {
        for (auto &account : m_accounts) {
            if (account->config.address == address)
                return account.get();
        }
        return nullptr;
    }

    void dial(int call, int address, const QByteArray &requestUri, const std::optional<struct sa> &nextHop,
        const std::shared_ptr<SipAudio> &sound, const QByteArray &userUserInfo, const std::shared_ptr<SipVideo> &video)
    {
        if (SipAccount *account = accountOf(address))
            SipDialog::dial(*account, call, requestUri, nextHop, sound, userUserInfo, video);
        else
            postEnded(*this, call, address, CEC_DISCONNECT_FAILED);
    }

    // The program's thread sends the 200 itself, inside the loop's lock: handing the answer to
    // the agent's thread would add a thread wake-up before it goes out.
    // Inside the loop's lock: once it returns, no step of the agent's thread uses the endpoint
    // the call carried before.
    void carryFaxFromProgram(int call, Fax::Endpoint *endpoint)
    {
        re_thread_enter();
        if (SipDialog *dialog = dialogOf(call))
            dialog->media.carryFax(endpoint);
        re_thread_leave();
    }

    void answerFromProgram(int call)
    {
        re_thread_enter();
        if (SipDialog *dialog = dialogOf(call))
            dialog->answer();
        re_thread_leave();
        // The loop waits with a timeout taken before the 200's retransmission timer started:
        // a turn of the loop takes the timer in, and readies the line's next sound port.
        push([this, call] {
            if (SipDialog *dialog = dialogOf(call))
                dialog->account->openSpareRtp();
        });
    }

private:
    static void onMessage(int, void *data, void *)
    {
        std::unique_ptr<std::function<void()>> step(static_cast<std::function<void()> *>(data));
        (*step)();
    }

    void run(const QList<SipLineConfig> &lines, std::promise<void> &ready)
    {
        static std::once_flag initialized;
        std::call_once(initialized, [] { libre_init(); });
        // The agent runs libre's process-wide loop, not one of its own thread: a thread without
        // a loop of its own enters that one (re_thread_enter), so the program's thread can.
        const bool up = mqueue_alloc(&m_queue, onMessage, this) == 0;
        if (!up) {
            // The program's thread finds no queue once it is told the loop is ready.
            m_queue = static_cast<struct mqueue *>(mem_deref(m_queue));
            ready.set_value();
            return;
        }
        for (const SipLineConfig &config : lines)
            open(config);
        ready.set_value();
        re_main(nullptr);
        m_queue = static_cast<struct mqueue *>(mem_deref(m_queue));
    }

    void open(const SipLineConfig &config)
    {
        std::unique_ptr<SipAccount> account = SipAccount::open(*this, config);
        if (!account)
            return;
        m_accounts.push_back(std::move(account));
        m_accounts.back()->registerLine();
    }

    // Registered lines take their registrations back first (answering the registrar's
    // challenge); the loop ends once every registrar answered, or after a short wait.
    void shutDown()
    {
        while (!m_dialogs.empty())
            forget(m_dialogs.begin()->first);
        tmr_init(&m_unregisterWait);
        for (auto &account : m_accounts) {
            if (account->unregister([this] { unregistered(); }))
                ++m_unregistering;
        }
        tmr_start(&m_unregisterWait, m_unregistering > 0 ? kUnregisterWaitMs : 0, onUnregistered, this);
    }

    void unregistered()
    {
        if (--m_unregistering == 0)
            tmr_start(&m_unregisterWait, 0, onUnregistered, this);
    }

    static void onUnregistered(void *arg) { static_cast<SipAgentLoop *>(arg)->closeAccounts(); }

    void closeAccounts()
    {
        tmr_cancel(&m_unregisterWait);
        m_accounts.clear();
        re_cancel();
    }

    std::thread m_thread;
    struct mqueue *m_queue = nullptr;
    std::vector<std::unique_ptr<SipAccount>> m_accounts;
    std::map<int, std::unique_ptr<SipDialog>> m_dialogs;
    struct tmr m_unregisterWait { };
    int m_unregistering = 0;
};

SipAgent &SipAgent::instance()
{
    static SipAgent *agent = new SipAgent();
    return *agent;
}

SipAgent::~SipAgent() = default;

void SipAgent::start(const QList<SipLineConfig> &lines)
{
    stop();
    m_loop = std::make_unique<SipAgentLoop>(lines);
}

void SipAgent::stop()
{
    forgetLookups();
    m_loop.reset();
}

int SipAgent::newCall()
{
    return SipDialog::newId();
}

std::shared_ptr<SipAudio> SipAgent::newAudio(int call, int address)
{
    return std::make_shared<SipAudio>([call, address](SipAudio::Note note, char key) {
        SipEvent event;
        static const std::map<SipAudio::Note, SipEvent::Kind> kinds = {
            { SipAudio::Note::PlayedOut, SipEvent::Kind::PlayedOut },
            { SipAudio::Note::Heard, SipEvent::Kind::Heard },
            { SipAudio::Note::Key, SipEvent::Kind::Key },
            { SipAudio::Note::KeysSent, SipEvent::Kind::KeysSent },
            { SipAudio::Note::FaxTone, SipEvent::Kind::FaxTone },
            { SipAudio::Note::AnswerTone, SipEvent::Kind::AnswerTone },
        };
        event.kind = kinds.at(note);
        event.call = call;
        event.address = address;
        event.text = QString(QLatin1Char(key));
        SipAgent::instance().post(event);
    });
}

std::shared_ptr<SipVideo> SipAgent::newVideo(int call, int address)
{
    return std::make_shared<SipVideo>([call, address] {
        SipEvent event;
        event.kind = SipEvent::Kind::Picture;
        event.call = call;
        event.address = address;
        SipAgent::instance().post(event);
    });
}

// A host name is looked up on Qt's lookup threads, neither here nor in the loop (whose calls'
// sound a lookup would hold); the call is dialled once the answer is back, unless it was hung
// up meanwhile.
void SipAgent::dial(int call, int address, const QString &requestUri, const std::shared_ptr<SipAudio> &audio,
    const QByteArray &userUserInfo, const std::shared_ptr<SipVideo> &video)
{
    const QByteArray uri = requestUri.toUtf8();
    const QString host = hostNameOf(uri);
    if (host.isEmpty()) {
        dialVia(call, address, uri, std::nullopt, audio, userUserInfo, video);
        return;
    }
    m_lookups[call] = -1;
    m_lookups[call] = QHostInfo::lookupHost(
        host, this, [this, call, address, uri, host, audio, userUserInfo, video](const QHostInfo &found) {
            if (m_lookups.erase(call) == 0)
                return;
            if (const std::optional<struct sa> destination = destinationOf(uri, found.addresses()))
                dialVia(call, address, uri, destination, audio, userUserInfo, video);
            else
                endUnresolved(call, address, host, found.errorString());
        });
}

void SipAgent::dialVia(int call, int address, const QByteArray &requestUri, const std::optional<struct sa> &nextHop,
    const std::shared_ptr<SipAudio> &audio, const QByteArray &userUserInfo, const std::shared_ptr<SipVideo> &video)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, address, requestUri, nextHop, audio, userUserInfo, video] {
            loop->dial(call, address, requestUri, nextHop, audio, userUserInfo, video);
        });
}

void SipAgent::endUnresolved(int call, int address, const QString &host, const QString &why)
{
    SipEvent trace;
    trace.kind = SipEvent::Kind::Trace;
    trace.address = address;
    trace.text = QStringLiteral("call %1: the host name %2 cannot be resolved: %3").arg(call).arg(host, why);
    post(trace);
    SipEvent ended;
    ended.kind = SipEvent::Kind::Ended;
    ended.call = call;
    ended.address = address;
    ended.cause = CEC_DISCONNECT_BADADDRESS;
    post(ended);
}

void SipAgent::forgetLookups()
{
    for (const auto &[call, lookup] : std::exchange(m_lookups, {}))
        QHostInfo::abortHostLookup(lookup);
}

void SipAgent::sendUserUserInfo(int call, const QByteArray &bytes)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, bytes] {
            if (SipDialog *dialog = loop->dialogOf(call))
                dialog->sendUserUserInfo(bytes);
        });
}

void SipAgent::sendKeys(int call, const QByteArray &keys)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, keys] {
            if (SipDialog *dialog = loop->dialogOf(call))
                dialog->sendKeys(keys);
        });
}

void SipAgent::registerLine(int address)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), address] {
            if (SipAccount *account = loop->accountOf(address))
                account->registerLine();
        });
}

void SipAgent::releaseUserUserInfo(int call)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call] {
            if (SipDialog *dialog = loop->dialogOf(call))
                dialog->releaseUserUserInfo();
        });
}

void SipAgent::carryFax(int call, Fax::Endpoint *endpoint)
{
    if (m_loop)
        m_loop->carryFaxFromProgram(call, endpoint);
}

void SipAgent::requestT38(int call)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call] {
            if (SipDialog *dialog = loop->dialogOf(call))
                dialog->requestT38();
        });
}

void SipAgent::answer(int call)
{
    if (m_loop)
        m_loop->answerFromProgram(call);
}

void SipAgent::reject(int call, int status)
{
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call, status] {
            if (SipDialog *dialog = loop->dialogOf(call))
                dialog->reject(status);
        });
}

void SipAgent::hangUp(int call)
{
    if (const auto lookup = m_lookups.find(call); lookup != m_lookups.end()) {
        QHostInfo::abortHostLookup(lookup->second);
        m_lookups.erase(lookup);
    }
    if (m_loop)
        m_loop->push([loop = m_loop.get(), call] { loop->forget(call); });
}

void SipAgent::post(const SipEvent &event)
{
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            if (m_handler)
                m_handler(event);
        },
        Qt::QueuedConnection);
}

} // namespace Tel
