#include "platform/fax/fax_endpoint.h"

#include "platform/fax/received_pages.h"

#include <QFileInfo>

#include <spandsp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace Fax {

namespace {

constexpr int kMaxIdentLength = 20; // spandsp refuses a longer ident and then sends none
std::atomic<int> gAlive = 0;

// spandsp's log handler carries no user data: the endpoint that is inside spandsp now.
thread_local Endpoint::State *tRunning = nullptr;

// The image modems T.30 may train under a T.38 session's fastest rate, fastest first.
struct ModemsUpTo {
    int bitRate;
    int modems;
};
constexpr ModemsUpTo kModemsUpTo[] = {
    { 14400, T30_SUPPORT_V27TER | T30_SUPPORT_V29 | T30_SUPPORT_V17 },
    { 9600, T30_SUPPORT_V27TER | T30_SUPPORT_V29 },
    { 0, T30_SUPPORT_V27TER },
};

int modemsUpTo(int bitRate)
{
    const auto row = std::find_if(std::begin(kModemsUpTo), std::end(kModemsUpTo),
        [bitRate](const ModemsUpTo &candidate) { return bitRate >= candidate.bitRate; });
    return row->modems;
}

} // namespace

struct Endpoint::State {
    explicit State(const Options &options)
        : options(options)
    {
    }

    const Options options;
    Transport transport = Transport::Audio;
    fax_state_t *fax = nullptr; // on audio
    t38_terminal_state_t *t38 = nullptr; // on T.38

    // Everything below, and spandsp: every public method holds it while it works.
    mutable std::mutex lock;
    // Held while what a call produced leaves (packets, then signals), so what two threads
    // produced leaves in the order it arose. Recursive: a slot may call the endpoint again.
    std::recursive_mutex delivery;

    bool finished = false;
    int code = -1;
    QString remoteIdent;
    QString storeProblem;

    // This T.30 session; a switch to T.38 starts another.
    struct Session {
        int pagesStarted = 0;
        int pagesSent = 0;
        bool morePages = false; // the last post-page command announced another page
        // Receiving: how much of the image is known to be whole on disk. A page that is not
        // is never confirmed: the fax ends before its answer goes out.
        int pagesStored = 0;
        qint64 storedLength = 0;
        int pagesNotStored = 0;
        bool storeFailed = false;
    } session;

    // What has been reported, over every session: a later session does not tell it again.
    struct Reported {
        bool ident = false;
        QString identText;
        int pageStarted = 0;
        int pageSent = 0;
        int pageEnded = 0; // the session's page count at its phase D
    } reported;

    struct Ifp {
        std::vector<uint8_t> bytes;
        int repeats = 1;
    };
    IfpSender ifpSender;
    std::vector<Ifp> ifps; // to send after the call's work
    std::vector<std::function<void(Endpoint *)>> pending; // signals to emit after it

    void post(std::function<void(Endpoint *)> signal) { pending.push_back(std::move(signal)); }

    struct Running {
        explicit Running(State *state)
            : previous(tRunning)
        {
            tRunning = state;
        }
        ~Running() { tRunning = previous; }
        State *previous;
    };

    t30_state_t *t30() const { return fax ? fax_get_t30_state(fax) : t38_terminal_get_t30_state(t38); }
    t38_core_state_t *t38Core() const { return t38_terminal_get_t38_core_state(t38); }

    void startAudio()
    {
        Running running(this);
        transport = Transport::Audio;
        fax = fax_init(nullptr, options.role == Role::Calling);
        fax_set_transmit_on_idle(fax, 1);
        setUpT30(fax_get_t30_state(fax), { fax_get_logging_state(fax) });
    }

    // Paced as spandsp paces UDP transports (its default): image data at the modem's rate in
    // 30 ms packets, indicators and the ends of bursts sent three times. Unpaced would stream a
    // non-ECM page in one step, more than a gateway at the far end buffers.
    void startT38(const T38Options &settings)
    {
        Running running(this);
        transport = Transport::T38;
        t38 = t38_terminal_init(nullptr, options.role == Role::Calling, &State::queueIfp, this);
        t38_core_state_t *core = t38Core();
        t38_set_t38_version(core, std::clamp(settings.version, 0, 3));
        t38_set_data_rate_management_method(core,
            settings.rateManagement == T38Options::RateManagement::LocalTcf ? T38_DATA_RATE_MANAGEMENT_LOCAL_TCF
                                                                            : T38_DATA_RATE_MANAGEMENT_TRANSFERRED_TCF);
        t38_set_max_datagram_size(core, settings.farMaxDatagram);
        t38_set_fastest_image_data_rate(core, settings.maxBitRate);
        t38_terminal_set_config(t38, 0);
        t30_state_t *t30 = t38_terminal_get_t30_state(t38);
        t30_set_supported_modems(t30, modemsUpTo(settings.maxBitRate) | T30_SUPPORT_IAF);
        setUpT30(t30, { t38_terminal_get_logging_state(t38), t38_core_get_logging_state(core) });
    }

    // What every T.30 session gets, whatever carries it.
    void setUpT30(t30_state_t *t30, std::initializer_list<logging_state_t *> frontEnd)
    {
        std::vector<logging_state_t *> logs(frontEnd);
        logs.push_back(t30_get_logging_state(t30));
        for (logging_state_t *logging : logs) {
            // Warnings and errors only: at flow level ECM logs three lines per image frame
            // (thousands per page); the frames below trace the dialogue instead.
            span_log_set_level(logging, SPAN_LOG_PROTOCOL_WARNING);
            span_log_set_message_handler(logging, &State::log);
        }
        t30_set_tx_ident(t30, options.ident.left(kMaxIdentLength).toLatin1().constData());
        t30_set_ecm_capability(t30, options.ecm);
        if (options.ecm)
            t30_set_supported_compressions(
                t30, T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION | T30_SUPPORT_T6_COMPRESSION);
        if (!options.sendFile.isEmpty())
            t30_set_tx_file(t30, options.sendFile.toLocal8Bit().constData(), -1, -1);
        if (!options.receiveFile.isEmpty())
            t30_set_rx_file(t30, options.receiveFile.toLocal8Bit().constData(), -1);
        t30_set_phase_b_handler(t30, &State::phaseB, this);
        t30_set_phase_d_handler(t30, &State::phaseD, this);
        t30_set_phase_e_handler(t30, &State::phaseE, this);
        t30_set_real_time_frame_handler(t30, &State::frame, this);
        pending.clear(); // nothing happened yet worth telling
    }

    // The session goes without a word: no phase E for a fax that carries on elsewhere or whose
    // endpoint is gone.
    void release()
    {
        Running running(this);
        t30_set_phase_e_handler(t30(), nullptr, nullptr);
        if (fax)
            fax_free(fax);
        else
            t38_terminal_free(t38);
        fax = nullptr;
        t38 = nullptr;
    }

    // The page's answer is queued in spandsp but not sent: the fax ends here as a dropped call,
    // so the sender counts only the pages confirmed before. The image is then cut back to them.
    void endUnstoredReceive()
    {
        if (!session.storeFailed || finished)
            return;
        {
            Running running(this);
            t30_terminate(t30()); // closes the image
        }
        if (session.pagesStored > 0)
            keepWholeTiffPages(options.receiveFile, session.pagesStored, session.storedLength, &storeProblem);
    }

    int pagesDone() const
    {
        if (!options.receiveFile.isEmpty())
            return session.pagesStored;
        t30_stats_t stats;
        t30_get_transfer_statistics(t30(), &stats);
        return std::max(stats.pages_tx, stats.pages_rx);
    }

    static int queueIfp(t38_core_state_t *, void *user, const uint8_t *buf, int len, int count)
    {
        auto *state = static_cast<State *>(user);
        state->ifps.push_back({ std::vector<uint8_t>(buf, buf + len), count });
        return 0;
    }

    static void log(int, const char *text)
    {
        if (!tRunning || !text)
            return;
        const QString line = QString::fromLatin1(text).trimmed();
        if (!line.isEmpty())
            tRunning->post([line](Endpoint *self) { emit self->traceLine(line); });
    }
    static int phaseB(t30_state_t *t30, void *user, int)
    {
        auto *state = static_cast<State *>(user);
        const char *ident = t30_get_rx_ident(t30);
        state->remoteIdent = QString::fromLatin1(ident ? ident : "");
        const QString remote = state->remoteIdent;
        if (state->reported.ident && state->reported.identText == remote)
            return T30_ERR_OK;
        state->reported.ident = true;
        state->reported.identText = remote;
        state->post([remote](Endpoint *self) { emit self->remoteIdentReceived(remote); });
        return T30_ERR_OK;
    }
    // Called once a received page has been written and before it is answered.
    void checkStored(int pagesReceived)
    {
        if (options.receiveFile.isEmpty() || session.storeFailed || pagesReceived <= session.pagesStored)
            return;
        if (tiffPageIsWhole(options.receiveFile, pagesReceived)) {
            session.pagesStored = pagesReceived;
            session.storedLength = QFileInfo(options.receiveFile).size();
        } else {
            session.storeFailed = true;
            session.pagesNotStored = pagesReceived - session.pagesStored;
        }
    }
    static int phaseD(t30_state_t *t30, void *user, int)
    {
        auto *state = static_cast<State *>(user);
        t30_stats_t stats;
        t30_get_transfer_statistics(t30, &stats);
        state->checkStored(stats.pages_rx);
        const int page = std::max(stats.pages_tx, stats.pages_rx);
        if (page <= state->reported.pageEnded)
            return T30_ERR_OK;
        state->reported.pageEnded = page;
        const int done = state->pagesDone();
        state->post([done](Endpoint *self) { emit self->pageEnded(done); });
        return T30_ERR_OK;
    }
    static void phaseE(t30_state_t *, void *user, int completion)
    {
        auto *state = static_cast<State *>(user);
        state->finished = true;
        state->code = completion;
        const QString text = QString::fromLatin1(t30_completion_code_to_str(completion));
        state->post([completion, text](Endpoint *self) { emit self->finished(completion, text); });
    }
    // spandsp has no page-start callback. A page starts after CFR (the first page after
    // training) and after MCF answering MPS or PPS-MPS (the next page); PPS-NULL's MCF
    // continues the same page in ECM. Each frame is seen once, in either direction.
    static void frame(t30_state_t *, void *user, int incoming, const uint8_t msg[], int len)
    {
        auto *state = static_cast<State *>(user);
        if (len < 3)
            return;
        const uint8_t fcf = msg[2] & 0xFE;
        if (fcf != T4_FCD && fcf != T4_RCP) {
            const QString line = QLatin1String(incoming ? "Rx: " : "Tx: ") + QLatin1String(t30_frametype(msg[2]));
            state->post([line](Endpoint *self) { emit self->traceLine(line); });
        }
        const uint8_t fcf2 = len > 3 ? (msg[3] & 0xFE) : 0;
        Session &session = state->session;
        bool starts = false;
        if (fcf == T30_CFR) {
            starts = true;
        } else if (fcf == T30_MPS || (fcf == T30_PPS && fcf2 == T30_MPS)) {
            session.morePages = true;
        } else if (fcf == T30_EOP || fcf == T30_EOM || (fcf == T30_PPS && fcf2 != 0)) {
            session.morePages = false;
        } else if (fcf == T30_MCF && session.morePages) {
            session.morePages = false;
            starts = true;
        }
        // Told once per page: a repeated command (no answer yet) or PPS-NULL is no new end.
        const bool pageEnds = fcf == T30_MPS || fcf == T30_EOP || fcf == T30_EOM || (fcf == T30_PPS && fcf2 != 0);
        if (!incoming && pageEnds && session.pagesSent < session.pagesStarted) {
            const int page = session.pagesSent = session.pagesStarted;
            if (page > state->reported.pageSent) {
                state->reported.pageSent = page;
                state->post([page](Endpoint *self) { emit self->pageSent(page); });
            }
        }
        if (starts) {
            const int page = ++session.pagesStarted;
            if (page > state->reported.pageStarted) {
                state->reported.pageStarted = page;
                state->post([page](Endpoint *self) { emit self->pageStarted(page); });
            }
        }
    }
};

Endpoint::Endpoint(const Options &options, QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<State>(options))
{
    ++gAlive;
    m_state->startAudio();
}

Endpoint::Endpoint(const Options &options, const T38Options &t38, QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<State>(options))
{
    ++gAlive;
    m_state->startT38(t38);
}

Endpoint::~Endpoint()
{
    {
        std::lock_guard lock(m_state->lock);
        m_state->release();
    }
    --gAlive;
}

void Endpoint::transmit(qint16 *block)
{
    int produced = 0;
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->fax && !m_state->session.storeFailed) {
            State::Running running(m_state.get());
            produced = fax_tx(m_state->fax, reinterpret_cast<int16_t *>(block), kBlockSamples);
        }
    }
    if (produced < kBlockSamples)
        std::memset(block + produced, 0, size_t(kBlockSamples - produced) * sizeof(qint16));
    emitPending();
}

void Endpoint::receive(const qint16 *block)
{
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->fax) {
            // fax_rx of spandsp 0.0.6 takes a non-const pointer but does not write through it.
            qint16 copy[kBlockSamples];
            std::memcpy(copy, block, sizeof copy);
            State::Running running(m_state.get());
            fax_rx(m_state->fax, reinterpret_cast<int16_t *>(copy), kBlockSamples);
        }
        m_state->endUnstoredReceive();
    }
    emitPending();
}

void Endpoint::setIfpSender(IfpSender sender)
{
    std::lock_guard lock(m_state->lock);
    m_state->ifpSender = std::move(sender);
}

void Endpoint::receiveIfp(const uint8_t *ifp, int length, uint16_t sequence)
{
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->t38) {
            State::Running running(m_state.get());
            t38_core_rx_ifp_packet(m_state->t38Core(), ifp, length, sequence);
        }
        m_state->endUnstoredReceive();
    }
    sendPendingIfps();
}

void Endpoint::advance(int samples)
{
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->t38 && !m_state->session.storeFailed) {
            State::Running running(m_state.get());
            t38_terminal_send_timeout(m_state->t38, samples);
        }
        m_state->endUnstoredReceive();
    }
    sendPendingIfps();
}

bool Endpoint::switchToT38(const T38Options &t38)
{
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->transport == Transport::T38 || m_state->finished)
            return false;
        m_state->release();
        m_state->session = {};
        m_state->startT38(t38);
    }
    emitPending();
    return true;
}

void Endpoint::terminate()
{
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->finished)
            return;
        State::Running running(m_state.get());
        t30_terminate(m_state->t30()); // phase E follows at once
    }
    emitPending();
}

void Endpoint::sendPendingIfps()
{
    std::lock_guard order(m_state->delivery);
    std::vector<State::Ifp> ifps;
    IfpSender sender;
    {
        std::lock_guard lock(m_state->lock);
        ifps.swap(m_state->ifps);
        sender = m_state->ifpSender;
    }
    if (sender) {
        for (const State::Ifp &ifp : ifps)
            sender(ifp.bytes.data(), int(ifp.bytes.size()), ifp.repeats);
    }
    emitPending();
}

void Endpoint::emitPending()
{
    std::lock_guard order(m_state->delivery);
    std::vector<std::function<void(Endpoint *)>> pending;
    {
        std::lock_guard lock(m_state->lock);
        pending.swap(m_state->pending);
    }
    for (const auto &signal : pending)
        signal(this);
}

Endpoint::Transport Endpoint::transport() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->transport;
}

bool Endpoint::isFinished() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->finished;
}

int Endpoint::completionCode() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->code;
}

QString Endpoint::completionText() const
{
    const int code = completionCode();
    return code < 0 ? QString() : QString::fromLatin1(t30_completion_code_to_str(code));
}

int Endpoint::pagesDone() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->pagesDone();
}

int Endpoint::pagesNotStored() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->session.pagesNotStored;
}

QString Endpoint::storeProblem() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->storeProblem;
}

QString Endpoint::remoteIdent() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->remoteIdent;
}

int Endpoint::aliveCount()
{
    return gAlive;
}

} // namespace Fax
