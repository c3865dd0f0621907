#pragma once
// The yardstick of the fax benchmarks: two spandsp endpoints exchanging a fax TIFF in a
// bare loop of 20 ms blocks, with nothing of the system between them.

#include "platform/fax/fax_endpoint.h"

#include <QElapsedTimer>
#include <QString>

#include <spandsp.h>

#include <algorithm>
#include <iterator>

namespace BareFax {

constexpr int kMostBlocks = 60000; // 20 minutes of line audio

struct BareEnd {
    fax_state_t *fax = nullptr;
    bool done = false;
    int code = -1;
};

inline void bareEnded(t30_state_t *, void *user, int code)
{
    auto *end = static_cast<BareEnd *>(user);
    end->done = true;
    end->code = code;
}

// The yardsticks' T.30, over audio or T.38 alike: ECM, every compression, one file each way.
inline void setUpBareT30(t30_state_t *t30, const QString &send, const QString &receive, BareEnd *end)
{
    t30_set_ecm_capability(t30, 1);
    t30_set_supported_compressions(
        t30, T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION | T30_SUPPORT_T6_COMPRESSION);
    if (!send.isEmpty())
        t30_set_tx_file(t30, send.toLocal8Bit().constData(), -1, -1);
    if (!receive.isEmpty())
        t30_set_rx_file(t30, receive.toLocal8Bit().constData(), -1);
    t30_set_phase_e_handler(t30, &bareEnded, end);
}

inline void openBareEnd(BareEnd &end, bool calling, const QString &send, const QString &receive)
{
    end.fax = fax_init(nullptr, calling);
    fax_set_transmit_on_idle(end.fax, 1);
    setUpBareT30(fax_get_t30_state(end.fax), send, receive, &end);
}

// Seconds for the bare loop; -1 when the fax failed.
inline double bareLoopSeconds(const QString &page, const QString &received)
{
    BareEnd sender;
    BareEnd receiver;
    openBareEnd(sender, true, page, {});
    openBareEnd(receiver, false, {}, received);
    int16_t a[Fax::kBlockSamples];
    int16_t b[Fax::kBlockSamples];
    QElapsedTimer timer;
    timer.start();
    for (int block = 0; block < kMostBlocks && !(sender.done && receiver.done); ++block) {
        std::fill(std::begin(a) + fax_tx(sender.fax, a, Fax::kBlockSamples), std::end(a), int16_t(0));
        std::fill(std::begin(b) + fax_tx(receiver.fax, b, Fax::kBlockSamples), std::end(b), int16_t(0));
        fax_rx(receiver.fax, a, Fax::kBlockSamples);
        fax_rx(sender.fax, b, Fax::kBlockSamples);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool ok = sender.code == 0 && receiver.code == 0;
    fax_free(sender.fax);
    fax_free(receiver.fax);
    return ok ? seconds : -1;
}

} // namespace BareFax
