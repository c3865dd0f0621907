#pragma once
// What the fax benchmarks share: a driver fax machine's call answered on line 1 and switched to
// its data modem, and the run that times a path of the system against the bare loop.

#include "bare_fax_loop.h"
#include "support/fax_fixture.h"
#include "support/fixture.h"

#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"
#include "platform/telephony/telephony.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>

namespace BareFax {

constexpr int kDensePages = 2;

// The fax machine rings line 1 with `page` and the call is answered in pass-through; the tapi
// object stays alive with the call. Null when any step failed.
struct AnsweredFaxCall {
    std::unique_ptr<Tel::TapiObject> tapi;
    Tel::CallPtr call;
    quint32 modemHandle = 0;
};

inline AnsweredFaxCall answerFaxCall(const QString &page)
{
    using namespace Tel;
    AnsweredFaxCall answered;
    SimDriver::reset();
    SimDriver::setRingIntervalMs(1000);
    answered.tapi = createTapiObject();
    if (answered.tapi->initialize() != S_OK)
        return {};
    answered.tapi->registerCallNotifications(answered.tapi->address(1), true, true, TAPIMEDIATYPE_AUDIO, 1);
    const CallPtr call = SimDriver::ringWithFax(1, QStringLiteral("5550188"), page, QStringLiteral("5550188"));
    if (!call || !waitForPostedEvents() || call->answer() != S_OK)
        return {};
    call->setBearerMode(LINEBEARERMODE_PASSTHROUGH);
    answered.call = call;
    answered.modemHandle = deviceIdentifierValue(call->deviceId(QStringLiteral("comm/datamodem")));
    return answered;
}

// Each iteration sends kDensePages dense fine pages through the bare loop and through
// `measured` (seconds for the same page file, -1 when the fax failed). Reports both page
// rates (bare_pages_per_s and <name>_pages_per_s) and their ratio; above mostRatio the
// benchmark fails with `tooSlow`.
inline void measureAgainstBareLoop(benchmark::State &state, ProgramFolderFixture &fixture, const std::string &name,
    double mostRatio, const char *tooSlow, const std::function<double(const QString &page)> &measured)
{
    const QString page = fixture.path(QStringLiteral("dense-fine.tif"));
    FaxFixture::Pages pages;
    pages.count = kDensePages;
    pages.rows = 2200;
    pages.dense = true;
    if (!FaxFixture::writeFaxTiff(page, pages)) {
        state.SkipWithError("cannot write the pages");
        return;
    }
    double bareTotal = 0;
    double measuredTotal = 0;
    for (auto _ : state) {
        const double bare = bareLoopSeconds(page, fixture.path(QStringLiteral("bare.tif")));
        const double seconds = measured(page);
        if (bare < 0 || seconds < 0) {
            state.SkipWithError("a fax failed");
            return;
        }
        bareTotal += bare;
        measuredTotal += seconds;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(state.iterations());
    state.counters["bare_pages_per_s"] = kDensePages * iterations / std::max(bareTotal, 1e-9);
    state.counters[name + "_pages_per_s"] = kDensePages * iterations / std::max(measuredTotal, 1e-9);
    const double ratio = measuredTotal / std::max(bareTotal, 1e-9);
    state.counters["ratio"] = ratio;
    if (ratio > mostRatio)
        state.SkipWithError(tooSlow);
}

} // namespace BareFax
