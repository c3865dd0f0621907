#pragma once
// The fax stream of a call's description, `m=image <port> udptl t38`, and the T.38 parameters
// its attributes carry (T.38 Annex D): what this side offers, what it answers to a far end's
// offer, and what a far end's stream names.

#include <cstdint>

struct sdp_media;
struct sdp_session;

namespace Tel {

struct T38Parameters {
    // How the training check of a page's modem is carried: as data over the packets, or made
    // up by the receiving gateway.
    enum class RateManagement { TransferredTcf, LocalTcf };
    enum class ErrorCorrection { None, Redundancy, Fec };

    int version = 0;
    int maxBitRate = 14400;
    RateManagement rateManagement = RateManagement::TransferredTcf;
    int maxBuffer = 0; // 0: not named
    int maxDatagram = 0; // 0: not named
    // An attribute that is not there names none.
    ErrorCorrection errorCorrection = ErrorCorrection::None;
    bool fillBitRemoval = false;
    bool transcodingMmr = false;
    bool transcodingJbig = false;

    bool operator==(const T38Parameters &) const = default;
};

// The fastest page modem spandsp's T.38 terminal runs (V.17).
constexpr int kT38FastestBitRate = 14400;
// The largest UDPTL datagram this side takes, and the one it sends to a far end that names
// none.
constexpr int kT38MaxDatagram = 400;

// What this side offers: T.38 version 0, V.17, training data over the packets, redundancy.
T38Parameters offeredT38();
// The answer to a far end's offer: the lower version and bit rate, its rate management (the
// fax side runs either), this side's datagram, redundancy unless it offers no error
// correction; no fill bits removed and no transcoding, which the fax side does not do.
T38Parameters answeredT38(const T38Parameters &offer);
// What a far end's fax stream names. Peers spell the names in any case; a missing or
// unreadable attribute keeps its default.
T38Parameters remoteT38(const struct sdp_media *image);
// Names the parameters on this side's fax stream, replacing what it named before.
int setLocalT38(struct sdp_media *image, const T38Parameters &parameters);
// The fax stream of a call's description on the port (0: declined), naming the parameters.
int addImageMedia(struct sdp_session *sdp, uint16_t port, const T38Parameters &parameters, struct sdp_media **media);
// Whether a far end's stream carries T.38 (its format list names t38).
bool carriesT38(const struct sdp_media *image);

// How this side sends to a far end whose stream names `far`, with `agreed` the parameters
// both sides settled on: the largest datagram it takes, and how many earlier IFPs each carries.
int farMaxDatagram(const T38Parameters &far);
int udptlRedundancy(const T38Parameters &agreed);

} // namespace Tel
