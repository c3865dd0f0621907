/*
 * Turns the capability values of a telephony address into readable text, driven by one constant
 * table. Each table entry pairs a capability code with a text prefix, a form and the named bits of
 * its value. addressCapabilityLines walks the table from top to bottom, reads each code from the
 * address and appends the lines, and LogAddressCapabilities passes them on to the debug log. The
 * walk ends at the first code the address refuses, so the table's order decides what a partial
 * trace holds. Nothing is remembered between calls.
 */
#include "line/capability_trace.h"

#include "core/debug_log.h"

#include <initializer_list>

namespace {

// One named bit of a capability value. Every mask in the table has a single bit set, so masking a
// value with it gives either 0 or the mask itself.
struct Flag {
    const char *name;
    // Unsigned, because the table goes up to 0x80000000, which does not fit a positive qint32.
    quint32 mask;
};

// How a group is written: a header and one line per flag; a plain value; or presence lines.
enum class Form { Flags, Plain, Presence };

// One capability to read. The prefix has two uses: it starts the trace lines and, trimmed, names
// the capability in the failure text. An entry of the Plain form has an empty flag list, so the
// loop over the flags simply does nothing for it and no branch of its own is needed.
struct Group {
    int code;
    const char *prefix;
    Form form;
    // The list does not own its elements: they live as long as the Group that was initialised with
    // them, here the static table. A copy of a Group must not outlive that table entry.
    std::initializer_list<Flag> flags;
};

// The constant names of the telephony standard for each family, in ascending bit order.
const Group kGroups[] = {
    { Tel::AC_ADDRESSCAPFLAGS, "ADDRESSCAPFLAGS: ", Form::Flags,
        { { "LINEADDRCAPFLAGS_FWDNUMRINGS", 0x1 }, { "LINEADDRCAPFLAGS_PICKUPGROUPID", 0x2 },
            { "LINEADDRCAPFLAGS_SECURE", 0x4 }, { "LINEADDRCAPFLAGS_BLOCKIDDEFAULT", 0x8 },
            { "LINEADDRCAPFLAGS_BLOCKIDOVERRIDE", 0x10 }, { "LINEADDRCAPFLAGS_DIALED", 0x20 },
            { "LINEADDRCAPFLAGS_ORIGOFFHOOK", 0x40 }, { "LINEADDRCAPFLAGS_DESTOFFHOOK", 0x80 },
            { "LINEADDRCAPFLAGS_FWDCONSULT", 0x100 }, { "LINEADDRCAPFLAGS_SETUPCONFNULL", 0x200 },
            { "LINEADDRCAPFLAGS_AUTORECONNECT", 0x400 }, { "LINEADDRCAPFLAGS_COMPLETIONID", 0x800 },
            { "LINEADDRCAPFLAGS_TRANSFERHELD", 0x1000 }, { "LINEADDRCAPFLAGS_TRANSFERMAKE", 0x2000 },
            { "LINEADDRCAPFLAGS_CONFERENCEHELD", 0x4000 }, { "LINEADDRCAPFLAGS_CONFERENCEMAKE", 0x8000 },
            { "LINEADDRCAPFLAGS_PARTIALDIAL", 0x10000 }, { "LINEADDRCAPFLAGS_FWDSTATUSVALID", 0x20000 },
            { "LINEADDRCAPFLAGS_FWDINTEXTADDR", 0x40000 }, { "LINEADDRCAPFLAGS_FWDBUSYNAADDR", 0x80000 },
            { "LINEADDRCAPFLAGS_ACCEPTTOALERT", 0x100000 }, { "LINEADDRCAPFLAGS_CONFDROP", 0x200000 },
            { "LINEADDRCAPFLAGS_PICKUPCALLWAIT", 0x400000 }, { "LINEADDRCAPFLAGS_PREDICTIVEDIALER", 0x800000 },
            { "LINEADDRCAPFLAGS_QUEUE", 0x1000000 }, { "LINEADDRCAPFLAGS_ROUTEPOINT", 0x2000000 },
            { "LINEADDRCAPFLAGS_HOLDMAKESNEW", 0x4000000 }, { "LINEADDRCAPFLAGS_NOINTERNALCALLS", 0x8000000 },
            { "LINEADDRCAPFLAGS_NOEXTERNALCALLS", 0x10000000 }, { "LINEADDRCAPFLAGS_SETCALLINGID", 0x20000000 },
            { "LINEADDRCAPFLAGS_ACDGROUP", 0x40000000 } } },
    { Tel::AC_ADDRESSFEATURES, "ADDRESSFEATURES: ", Form::Flags,
        { { "LINEADDRFEATURE_FORWARD", 0x1 }, { "LINEADDRFEATURE_MAKECALL", 0x2 }, { "LINEADDRFEATURE_PICKUP", 0x4 },
            { "LINEADDRFEATURE_SETMEDIACONTROL", 0x8 }, { "LINEADDRFEATURE_SETTERMINAL", 0x10 },
            { "LINEADDRFEATURE_SETUPCONF", 0x20 }, { "LINEADDRFEATURE_UNCOMPLETECALL", 0x40 },
            { "LINEADDRFEATURE_UNPARK", 0x80 }, { "LINEADDRFEATURE_PICKUPHELD", 0x100 },
            { "LINEADDRFEATURE_PICKUPGROUP", 0x200 }, { "LINEADDRFEATURE_PICKUPDIRECT", 0x400 },
            { "LINEADDRFEATURE_PICKUPWAITING", 0x800 }, { "LINEADDRFEATURE_FORWARDFWD", 0x1000 },
            { "LINEADDRFEATURE_FORWARDDND", 0x2000 } } },
    { Tel::AC_ADDRESSID, "ADDRESSID: ", Form::Plain, {} },
    { Tel::AC_ADDRESSTYPES, "ADDRESSTYPES: ", Form::Flags,
        { { "LINEADDRESSTYPE_PHONENUMBER", 0x1 }, { "LINEADDRESSTYPE_SDP", 0x2 }, { "LINEADDRESSTYPE_EMAILNAME", 0x4 },
            { "LINEADDRESSTYPE_DOMAINNAME", 0x8 }, { "LINEADDRESSTYPE_IPADDRESS", 0x10 } } },
    { Tel::AC_ANSWERMODES, "AC_ANSWERMODES: ", Form::Flags,
        { { "LINEANSWERMODE_NONE", 0x1 }, { "LINEANSWERMODE_DROP", 0x2 }, { "LINEANSWERMODE_HOLD", 0x4 } } },
    { Tel::AC_BEARERMODES, "AC_BEARERMODES: ", Form::Flags,
        { { "LINEBEARERMODE_VOICE", 0x1 }, { "LINEBEARERMODE_SPEECH", 0x2 }, { "LINEBEARERMODE_MULTIUSE", 0x4 },
            { "LINEBEARERMODE_DATA", 0x8 }, { "LINEBEARERMODE_ALTSPEECHDATA", 0x10 },
            { "LINEBEARERMODE_NONCALLSIGNALING", 0x20 }, { "LINEBEARERMODE_PASSTHROUGH", 0x40 },
            { "LINEBEARERMODE_RESTRICTEDDATA", 0x80 } } },
    { Tel::AC_CALLCOMPLETIONCONDITIONS, "AC_CALLCOMPLETIONCONDITIONS: ", Form::Flags,
        { { "LINECALLCOMPLCOND_BUSY", 0x1 }, { "LINECALLCOMPLCOND_NOANSWER", 0x2 } } },
    { Tel::AC_CALLCOMPLETIONMODES, "AC_CALLCOMPLETIONMODES: ", Form::Flags,
        { { "LINECALLCOMPLMODE_CAMPON", 0x1 }, { "LINECALLCOMPLMODE_CALLBACK", 0x2 },
            { "LINECALLCOMPLMODE_INTRUDE", 0x4 }, { "LINECALLCOMPLMODE_MESSAGE", 0x8 } } },
    { Tel::AC_CALLEDIDSUPPORT, "AC_CALLEDIDSUPPORT: ", Form::Flags,
        { { "LINECALLPARTYID_BLOCKED", 0x1 }, { "LINECALLPARTYID_OUTOFAREA", 0x2 }, { "LINECALLPARTYID_NAME", 0x4 },
            { "LINECALLPARTYID_ADDRESS", 0x8 }, { "LINECALLPARTYID_PARTIAL", 0x10 },
            { "LINECALLPARTYID_UNKNOWN", 0x20 }, { "LINECALLPARTYID_UNAVAIL", 0x40 } } },
    { Tel::AC_CALLERIDSUPPORT, "AC_CALLERIDSUPPORT: ", Form::Flags,
        { { "LINECALLPARTYID_BLOCKED", 0x1 }, { "LINECALLPARTYID_OUTOFAREA", 0x2 }, { "LINECALLPARTYID_NAME", 0x4 },
            { "LINECALLPARTYID_ADDRESS", 0x8 }, { "LINECALLPARTYID_PARTIAL", 0x10 },
            { "LINECALLPARTYID_UNKNOWN", 0x20 }, { "LINECALLPARTYID_UNAVAIL", 0x40 } } },
    { Tel::AC_CALLFEATURES1, "AC_CALLFEATURES1: ", Form::Flags,
        { { "LINECALLFEATURE_ACCEPT", 0x1 }, { "LINECALLFEATURE_ADDTOCONF", 0x2 }, { "LINECALLFEATURE_ANSWER", 0x4 },
            { "LINECALLFEATURE_BLINDTRANSFER", 0x8 }, { "LINECALLFEATURE_COMPLETECALL", 0x10 },
            { "LINECALLFEATURE_COMPLETETRANSF", 0x20 }, { "LINECALLFEATURE_DIAL", 0x40 },
            { "LINECALLFEATURE_DROP", 0x80 }, { "LINECALLFEATURE_GATHERDIGITS", 0x100 },
            { "LINECALLFEATURE_GENERATEDIGITS", 0x200 }, { "LINECALLFEATURE_GENERATETONE", 0x400 },
            { "LINECALLFEATURE_HOLD", 0x800 }, { "LINECALLFEATURE_MONITORDIGITS", 0x1000 },
            { "LINECALLFEATURE_MONITORMEDIA", 0x2000 }, { "LINECALLFEATURE_MONITORTONES", 0x4000 },
            { "LINECALLFEATURE_PARK", 0x8000 }, { "LINECALLFEATURE_PREPAREADDCONF", 0x10000 },
            { "LINECALLFEATURE_REDIRECT", 0x20000 }, { "LINECALLFEATURE_REMOVEFROMCONF", 0x40000 },
            { "LINECALLFEATURE_SECURECALL", 0x80000 }, { "LINECALLFEATURE_SETCALLPARAMS", 0x200000 },
            { "LINECALLFEATURE_SETMEDIACONTROL", 0x400000 }, { "LINECALLFEATURE_SETTERMINAL", 0x800000 },
            { "LINECALLFEATURE_SETUPCONF", 0x1000000 }, { "LINECALLFEATURE_SETUPTRANSFER", 0x2000000 },
            { "LINECALLFEATURE_SWAPHOLD", 0x4000000 }, { "LINECALLFEATURE_UNHOLD", 0x8000000 },
            { "LINECALLFEATURE_RELEASEUSERUSERINFO", 0x10000000 }, { "LINECALLFEATURE_SETTREATMENT", 0x20000000 },
            { "LINECALLFEATURE_SETQOS", 0x40000000 }, { "LINECALLFEATURE_SETCALLDATA", 0x80000000 } } },
    { Tel::AC_MONITORDIGITSUPPORT, "AC_MONITORDIGITSUPPORT ", Form::Presence,
        { { "MONITORDIGITSUPPORT PULSE", 0x1 }, { "MONITORDIGITSUPPORT DTMF", 0x2 },
            { "MONITORDIGITSUPPORT DTMF END", 0x4 } } },
    { Tel::AC_GATHERDIGITSMINTIMEOUT, "AC_GATHERDIGITSMINTIMEOUT  ", Form::Plain, {} },
    { Tel::AC_GATHERDIGITSMAXTIMEOUT, "AC_GATHERDIGITSMAXTIMEOUT  ", Form::Plain, {} },
    { Tel::AC_MAXACTIVECALLS, "AC_MAXACTIVECALLS  ", Form::Plain, {} },
    { Tel::AC_MAXONHOLDCALLS, "AC_MAXONHOLDCALLS  ", Form::Plain, {} },
    { Tel::AC_MAXONHOLDPENDINGCALLS, "AC_MAXONHOLDPENDINGCALLS  ", Form::Plain, {} },
};

QString signedText(quint32 value)
{
    // Shown as signed 32 bits, so only the top bit turns the number negative: 0x40000000 gives
    // 1073741824, while 0x80000000 gives -2147483648.
    return QString::number(qint32(value));
}

} // namespace

// Appends to *lines without clearing it first, and writes *failure only when it returns false.
// Both pointers are used without a check, so the caller must pass real objects.
bool addressCapabilityLines(const Tel::AddressPtr &address, QStringList *lines, QString *failure)
{
    if (!address) {
        *failure = QStringLiteral("The line has no address");
        return false;
    }
    // A bit that is set in the value but has no entry in the group gets no line of its own; it
    // shows only in the number of the header line.
    for (const Group &group : kGroups) {
        qint32 read = 0;
        // A refusal ends the whole walk, not just this group. Trimming takes off the blanks around
        // the prefix but leaves a colon, so the reason can end in "ADDRESSCAPFLAGS:".
        if (!address->capability(group.code, &read)) {
            *failure = QStringLiteral("The address refuses capability ") + QString::fromLatin1(group.prefix).trimmed();
            return false;
        }
        // Unsigned from here on, so that the top bit is masked like the others; signedText
        // converts back only for the output.
        const quint32 value = quint32(read);
        const QString prefix = QString::fromLatin1(group.prefix);
        // The header with the whole value comes first in every form. A value of 5 for
        // AC_ANSWERMODES gives "AC_ANSWERMODES: 5", followed by the flag lines with NONE 1, DROP 0
        // and HOLD 4.
        lines->append(prefix + signedText(value));
        for (const Flag &flag : group.flags) {
            if (group.form == Form::Presence) {
                // Only set bits are written here, without prefix or number: a value of 3 yields
                // the PULSE and DTMF lines and leaves out DTMF END.
                if (value & flag.mask)
                    lines->append(QString::fromLatin1(flag.name));
            } else {
                // Unset flags are written too, with 0, so a group in this form always has the same
                // number of lines. The number is the masked value, not 0 or 1: bit 0x4 shows as 4.
                lines->append(
                    prefix + QString::fromLatin1(flag.name) + QStringLiteral(" ") + signedText(value & flag.mask));
            }
        }
    }
    return true;
}

bool LogAddressCapabilities(const QString &channel, const Tel::AddressPtr &address, QString *failure)
{
    QStringList lines;
    // The result is held back until the lines are logged, so a trace that stopped early still
    // shows what was read before the refusal.
    const bool complete = addressCapabilityLines(address, &lines, failure);
    for (const QString &line : std::as_const(lines))
        DebugLog(channel, line);
    return complete;
}
