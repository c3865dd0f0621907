#pragma once
// A diagnostic trace of what a line's telephony address can do, one debug line per
// capability value or flag, written when a line is activated while tracing is on.

#include "platform/telephony/telephony.h"

#include <QString>
#include <QStringList>

// The trace lines for an address; false (with the reason) at the first capability the
// address refuses: the lines before it are in *lines.
bool addressCapabilityLines(const Tel::AddressPtr &address, QStringList *lines, QString *failure);
// Writes the trace on the channel; false (with the reason) when it stopped early.
bool LogAddressCapabilities(const QString &channel, const Tel::AddressPtr &address, QString *failure);
