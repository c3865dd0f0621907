#include "platform/fax/fax_endpoint.h"

#include "platform/fax/received_pages.h"

#include <QFileInfo>

#include <spandsp.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace Fax {

namespace {

constexpr int kMaxIdentLength = 20; // spandsp refuses a longer ident and then sends none
int gAlive = 0;

// spandsp's log handler carries no user data: the endpoint that is inside spandsp now.
thread_local Endpoint::State *tRunning = nullptr;

} // namespace

struct Endpoint::State {
    fax_state_t *fax = nullptr;
    bool finished = false;
    int code = -1;
    QString remoteIdent;
    int pagesStarted = 0;
    int pagesSent = 0;
    bool morePages = false; // the last post-page command announced another page
    // Receiving: the image, and how much of it is known to be whole on disk. A page that is not
    // is never confirmed: the fax ends before its answer goes out.
    QString receiveFile;
    int pagesStored = 0;
    qint64 storedLength = 0;
    int pagesNotStored = 0;
    bool storeFailed = false;
    std::vector<std::function<void(Endpoint *)>> pending; // signals to emit after the block

    void post(std::function<void(Endpoint *)> signal) { pending.push_back(std::move(signal)); }

    struct Running {
        explicit Running(State *state) : previous(tRunning) { tRunning = state; }
        ~Running() { tRunning = previous; }
        State *previous;
    };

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
        state->post([remote](Endpoint *self) { emit self->remoteIdentReceived(remote); });
        return T30_ERR_OK;
    }
    // Called once a received page has been written and before it is answered.
    void checkStored(int pagesReceived)
    {
        if (receiveFile.isEmpty() || storeFailed || pagesReceived <= pagesStored)
            return;
        if (tiffPageIsWhole(receiveFile, pagesReceived)) {
            pagesStored = pagesReceived;
            storedLength = QFileInfo(receiveFile).size();
        } else {
            storeFailed = true;
            pagesNotStored = pagesReceived - pagesStored;
        }
    }
    static int phaseD(t30_state_t *t30, void *user, int)
    {
        auto *state = static_cast<State *>(user);
        t30_stats_t stats;
        t30_get_transfer_statistics(t30, &stats);
        state->checkStored(stats.pages_rx);
        const int done = state->receiveFile.isEmpty() ? std::max(stats.pages_tx, stats.pages_rx) : state->pagesStored;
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
        bool starts = false;
        if (fcf == T30_CFR) {
            starts = true;
        } else if (fcf == T30_MPS || (fcf == T30_PPS && fcf2 == T30_MPS)) {
            state->morePages = true;
        } else if (fcf == T30_EOP || fcf == T30_EOM || (fcf == T30_PPS && fcf2 != 0)) {
            state->morePages = false;
        } else if (fcf == T30_MCF && state->morePages) {
            state->morePages = false;
            starts = true;
        }
        // Told once per page: a repeated command (no answer yet) or PPS-NULL is no new end.
        const bool pageEnds = fcf == T30_MPS || fcf == T30_EOP || fcf == T30_EOM || (fcf == T30_PPS && fcf2 != 0);
        if (!incoming && pageEnds && state->pagesSent < state->pagesStarted) {
            const int page = state->pagesSent = state->pagesStarted;
            state->post([page](Endpoint *self) { emit self->pageSent(page); });
        }
        if (starts) {
            const int page = ++state->pagesStarted;
            state->post([page](Endpoint *self) { emit self->pageStarted(page); });
        }
    }
};

Endpoint::Endpoint(const Options &options, QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<State>())
{
    ++gAlive;
    State::Running running(m_state.get());
    m_state->fax = fax_init(nullptr, options.role == Role::Calling);
    fax_set_transmit_on_idle(m_state->fax, 1);
    t30_state_t *t30 = fax_get_t30_state(m_state->fax);
    for (logging_state_t *logging : { fax_get_logging_state(m_state->fax), t30_get_logging_state(t30) }) {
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
    m_state->receiveFile = options.receiveFile;
    t30_set_phase_b_handler(t30, &State::phaseB, m_state.get());
    t30_set_phase_d_handler(t30, &State::phaseD, m_state.get());
    t30_set_phase_e_handler(t30, &State::phaseE, m_state.get());
    t30_set_real_time_frame_handler(t30, &State::frame, m_state.get());
    m_state->pending.clear(); // nothing happened yet worth telling
}

Endpoint::~Endpoint()
{
    State::Running running(m_state.get());
    fax_free(m_state->fax);
    --gAlive;
}

void Endpoint::transmit(qint16 *block)
{
    int produced = 0;
    if (!m_state->storeFailed) {
        State::Running running(m_state.get());
        produced = fax_tx(m_state->fax, reinterpret_cast<int16_t *>(block), kBlockSamples);
    }
    if (produced < kBlockSamples)
        std::memset(block + produced, 0, size_t(kBlockSamples - produced) * sizeof(qint16));
    emitPending();
}

void Endpoint::receive(const qint16 *block)
{
    // fax_rx of spandsp 0.0.6 takes a non-const pointer but does not write through it.
    qint16 copy[kBlockSamples];
    std::memcpy(copy, block, sizeof copy);
    {
        State::Running running(m_state.get());
        fax_rx(m_state->fax, reinterpret_cast<int16_t *>(copy), kBlockSamples);
    }
    if (m_state->storeFailed)
        endUnstoredReceive();
    emitPending();
}

// The page's answer is queued in spandsp but not sent: the fax ends here as a dropped call, so
// the sender counts only the pages confirmed before. The image is then cut back to them.
void Endpoint::endUnstoredReceive()
{
    if (m_state->finished)
        return;
    {
        State::Running running(m_state.get());
        t30_terminate(fax_get_t30_state(m_state->fax)); // closes the image
    }
    if (m_state->pagesStored > 0)
        keepWholeTiffPages(m_state->receiveFile, m_state->pagesStored, m_state->storedLength, &m_storeProblem);
}

void Endpoint::terminate()
{
    if (m_state->finished)
        return;
    {
        State::Running running(m_state.get());
        t30_terminate(fax_get_t30_state(m_state->fax)); // phase E follows at once
    }
    emitPending();
}

void Endpoint::emitPending()
{
    auto pending = std::move(m_state->pending);
    m_state->pending.clear();
    for (const auto &signal : pending)
        signal(this);
}

bool Endpoint::isFinished() const { return m_state->finished; }
int Endpoint::completionCode() const { return m_state->code; }
QString Endpoint::completionText() const
{
    return m_state->code < 0 ? QString() : QString::fromLatin1(t30_completion_code_to_str(m_state->code));
}
int Endpoint::pagesDone() const
{
    if (!m_state->receiveFile.isEmpty())
        return m_state->pagesStored;
    t30_stats_t stats;
    t30_get_transfer_statistics(fax_get_t30_state(m_state->fax), &stats);
    return std::max(stats.pages_tx, stats.pages_rx);
}
QString Endpoint::remoteIdent() const { return m_state->remoteIdent; }
int Endpoint::pagesNotStored() const { return m_state->pagesNotStored; }
int Endpoint::aliveCount() { return gAlive; }

} // namespace Fax
