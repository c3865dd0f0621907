/*
 * Converts between T38Parameters and the attributes of an SDP image stream, in both directions.
 * For an offer, the result of offeredT38 goes into addImageMedia; for an answer, remoteT38 reads
 * the far stream, answeredT38 narrows it to what this side runs, and setLocalT38 writes that back.
 * On the way out, a number of zero (the version aside), a false flag or no error correction is
 * expressed by leaving the attribute out. Nothing is kept between calls: the state is in the
 * parameters and the stream passed in.
 */
#include "platform/telephony/sip/sip_t38_description.h"

#include "platform/telephony/sip/sip_udptl.h"

#include <QByteArray>

#include <algorithm>

#include <re.h>

namespace Tel {

namespace {

const char *const kVersion = "T38FaxVersion";
const char *const kMaxBitRate = "T38MaxBitRate";
const char *const kRateManagement = "T38FaxRateManagement";
const char *const kMaxBuffer = "T38FaxMaxBuffer";
const char *const kMaxDatagram = "T38FaxMaxDatagram";
const char *const kErrorCorrection = "T38FaxUdpEC";
const char *const kFillBitRemoval = "T38FaxFillBitRemoval";
const char *const kTranscodingMmr = "T38FaxTranscodingMMR";
const char *const kTranscodingJbig = "T38FaxTranscodingJBIG";

const char *const kTransferredTcf = "transferredTCF";
const char *const kLocalTcf = "localTCF";
const char *const kRedundancy = "t38UDPRedundancy";
const char *const kFec = "t38UDPFEC";

// The version this side speaks: the first, which every peer speaks and which carries all that
// a terminal's V.17 pages need.
constexpr int kT38Version = 0;

// Compares attribute names and values alike without regard to case, so "t38maxbitrate" still finds
// kMaxBitRate.
bool sameName(const QByteArray &a, const char *b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Text that is no integer, overflows an int or is negative leaves number as it was, so the default
// from T38Parameters survives: "9600" sets 9600, while "-1" and "fast" change nothing.
void readNumber(const QByteArray &value, int &number)
{
    bool ok = false;
    const int read = value.toInt(&ok);
    if (ok && read >= 0)
        number = read;
}

// A boolean attribute is true when it stands alone; older peers write it with 1 or 0.
bool readFlag(const QByteArray &value)
{
    // Text that is exactly "0" gives false; the empty text of an attribute standing alone gives
    // true.
    return value != "0";
}

// Called by sdp_media_rattr_apply with remoteT38's parameters as arg. An unknown attribute matches
// no branch and is ignored. An unknown rate management keeps the value already held, whereas an
// unknown error correction sets None. When a name is repeated, the later readable value wins.
bool readAttribute(const char *name, const char *value, void *arg)
{
    auto &parameters = *static_cast<T38Parameters *>(arg);
    const QByteArray attribute(name ? name : "");
    const QByteArray text = QByteArray(value ? value : "").trimmed();
    if (sameName(attribute, kVersion))
        readNumber(text, parameters.version);
    else if (sameName(attribute, kMaxBitRate))
        readNumber(text, parameters.maxBitRate);
    else if (sameName(attribute, kMaxBuffer))
        readNumber(text, parameters.maxBuffer);
    else if (sameName(attribute, kMaxDatagram))
        readNumber(text, parameters.maxDatagram);
    else if (sameName(attribute, kRateManagement) && sameName(text, kLocalTcf))
        parameters.rateManagement = T38Parameters::RateManagement::LocalTcf;
    else if (sameName(attribute, kRateManagement) && sameName(text, kTransferredTcf))
        parameters.rateManagement = T38Parameters::RateManagement::TransferredTcf;
    else if (sameName(attribute, kErrorCorrection))
        parameters.errorCorrection = sameName(text, kRedundancy) ? T38Parameters::ErrorCorrection::Redundancy
            : sameName(text, kFec)                               ? T38Parameters::ErrorCorrection::Fec
                                                                 : T38Parameters::ErrorCorrection::None;
    else if (sameName(attribute, kFillBitRemoval))
        parameters.fillBitRemoval = readFlag(text);
    else if (sameName(attribute, kTranscodingMmr))
        parameters.transcodingMmr = readFlag(text);
    else if (sameName(attribute, kTranscodingJbig))
        parameters.transcodingJbig = readFlag(text);
    return false; // every attribute is read
}

// Zero or less means "not named", so the attribute is deleted rather than skipped: a value set by
// an earlier setLocalT38 on the same stream would otherwise stay in the description.
int setNumber(struct sdp_media *image, const char *name, int value)
{
    if (value <= 0) {
        sdp_media_del_lattr(image, name);
        return 0;
    }
    return sdp_media_set_lattr(image, true, name, "%d", value);
}

// True is written as the bare name without a value, the form readFlag takes as true; false removes
// the name.
int setFlag(struct sdp_media *image, const char *name, bool value)
{
    if (!value) {
        sdp_media_del_lattr(image, name);
        return 0;
    }
    return sdp_media_set_lattr(image, true, name, nullptr);
}

// None has no text of its own, so it leaves the switch and removes whatever was named before.
int setErrorCorrection(struct sdp_media *image, T38Parameters::ErrorCorrection errorCorrection)
{
    switch (errorCorrection) {
    case T38Parameters::ErrorCorrection::Redundancy:
        return sdp_media_set_lattr(image, true, kErrorCorrection, "%s", kRedundancy);
    case T38Parameters::ErrorCorrection::Fec:
        return sdp_media_set_lattr(image, true, kErrorCorrection, "%s", kFec);
    case T38Parameters::ErrorCorrection::None:
        break;
    }
    sdp_media_del_lattr(image, kErrorCorrection);
    return 0;
}

} // namespace

// The buffer size and the three flags keep their defaults, which setLocalT38 turns into absent
// attributes.
T38Parameters offeredT38()
{
    T38Parameters offer;
    offer.version = kT38Version;
    offer.maxBitRate = kT38FastestBitRate;
    offer.rateManagement = T38Parameters::RateManagement::TransferredTcf;
    offer.maxDatagram = kT38MaxDatagram;
    offer.errorCorrection = T38Parameters::ErrorCorrection::Redundancy;
    return offer;
}

// With an offer of version 3, 33600 bit/s and FEC, the answer is version 0, 14400 bit/s and
// redundancy; an offered 9600 stays 9600. FEC becomes redundancy because this side's sender
// produces nothing else. The offer's buffer size and flags are not copied, so the answer does not
// name them.
T38Parameters answeredT38(const T38Parameters &offer)
{
    T38Parameters answer;
    answer.version = std::min(offer.version, kT38Version);
    // A rate of 0 is no limit to take the minimum with, so it gives this side's fastest.
    answer.maxBitRate = offer.maxBitRate > 0 ? std::min(offer.maxBitRate, kT38FastestBitRate) : kT38FastestBitRate;
    answer.rateManagement = offer.rateManagement;
    answer.maxDatagram = kT38MaxDatagram;
    answer.errorCorrection = offer.errorCorrection == T38Parameters::ErrorCorrection::None
        ? T38Parameters::ErrorCorrection::None
        : T38Parameters::ErrorCorrection::Redundancy;
    return answer;
}

// Without a stream the result is the plain defaults. The null name asks for the attributes of
// every name, which readAttribute sorts out.
T38Parameters remoteT38(const struct sdp_media *image)
{
    T38Parameters parameters;
    if (image)
        sdp_media_rattr_apply(image, nullptr, readAttribute, &parameters);
    return parameters;
}

int setLocalT38(struct sdp_media *image, const T38Parameters &parameters)
{
    const char *const rateManagement
        = parameters.rateManagement == T38Parameters::RateManagement::LocalTcf ? kLocalTcf : kTransferredTcf;
    // The version is written directly, not through setNumber, because 0 is a real version here and
    // setNumber would delete it.
    int err = sdp_media_set_lattr(image, true, kVersion, "%d", parameters.version);
    // The steps all run, in the order listed, even after one has failed; the loop below then keeps
    // the first error.
    const int steps[] = {
        setNumber(image, kMaxBitRate, parameters.maxBitRate),
        sdp_media_set_lattr(image, true, kRateManagement, "%s", rateManagement),
        setNumber(image, kMaxBuffer, parameters.maxBuffer),
        setNumber(image, kMaxDatagram, parameters.maxDatagram),
        setErrorCorrection(image, parameters.errorCorrection),
        setFlag(image, kFillBitRemoval, parameters.fillBitRemoval),
        setFlag(image, kTranscodingMmr, parameters.transcodingMmr),
        setFlag(image, kTranscodingJbig, parameters.transcodingJbig),
    };
    for (const int step : steps)
        err = err ? err : step;
    return err;
}

// A failure after sdp_media_add returns the error but leaves the new stream in the session and in
// *media.
int addImageMedia(struct sdp_session *sdp, uint16_t port, const T38Parameters &parameters, struct sdp_media **media)
{
    int err = sdp_media_add(media, sdp, "image", port, "udptl");
    // The format is the id "t38" alone: no encoding name, clock rate or channels, since udptl
    // carries no RTP payload.
    if (!err)
        err = sdp_format_add(nullptr, *media, false, "t38", nullptr, 0, 0, nullptr, nullptr, nullptr, false, nullptr);
    if (!err)
        err = setLocalT38(*media, parameters);
    return err;
}

// Looks through the remote format list without regard to the port, and an empty list gives false.
bool carriesT38(const struct sdp_media *image)
{
    const struct list *formats = sdp_media_format_lst(image, false);
    for (const struct le *le = list_head(formats); le; le = le->next) {
        const auto *format = static_cast<const struct sdp_format *>(le->data);
        if (format->id && sameName(QByteArray(format->id), "t38"))
            return true;
    }
    return false;
}

// A far end that names 1400 is sent up to 1400 bytes, and one that names nothing (0) up to 400.
int farMaxDatagram(const T38Parameters &far)
{
    return far.maxDatagram > 0 ? far.maxDatagram : kT38MaxDatagram;
}

// Gives 0 or 3 copies. An agreed Fec counts as redundancy too, in line with answeredT38.
int udptlRedundancy(const T38Parameters &agreed)
{
    return agreed.errorCorrection == T38Parameters::ErrorCorrection::None ? 0 : kUdptlDefaultRedundancy;
}

} // namespace Tel
