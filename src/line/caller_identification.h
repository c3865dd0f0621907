#pragma once
// Who is calling a line and which number was called: the caller's number from the call, the
// caller's name and company from the phone book (the name falling back to the call's own
// caller-ID name) and the called number on ISDN lines. In switchboard mode the serial feed
// gives the caller's number instead, so number and name are empty here and the called
// number is the extension configured for the line's device. Nothing here writes the
// line's state. The phone book is read over one connection to voice.mdb, opened at the
// first look-up and kept for the line's life, so a ring does not open the file.

#include "line/line_media.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ScriptModel;
struct LineState;

namespace PhoneBook {
class PhoneBookFile;
struct PhoneEntry;
} // namespace PhoneBook

class CallerIdentification {
public:
    CallerIdentification(const ScriptModel &script, const LineState &state, std::function<QString()> tag);
    ~CallerIdentification();

    QString TapicallerID() const;
    // Looked up by cCallerID, which the caller sets from TapicallerID first.
    QString TapiCallerName() const;
    QString TapiCallerCompany() const;
    // Both from one read where they go by the same key (not on an IP phone, whose name goes
    // by the caller's address).
    CallerDetails TapiCallerDetails() const;
    QString TapiCalledID() const;

private:
    void trace(const QString &text) const;
    bool switchboardMode() const;
    // The first phone-book entry whose match column(s) equal cCallerID, for a name (byName)
    // or a company; none when the phone book cannot tell.
    std::optional<PhoneBook::PhoneEntry> entryFor(bool byName) const;
    // The entry's "fname sname", else the call's own caller-ID name.
    QString nameOf(const std::optional<PhoneBook::PhoneEntry> &entry) const;
    // The kept connection, opened anew when voice.mdb is another file's path now or the last
    // open failed; null when it cannot be opened.
    PhoneBook::PhoneBookFile *phoneBook() const;

    const ScriptModel &m_script;
    const LineState &m_state;
    std::function<QString()> m_tag;
    mutable std::unique_ptr<PhoneBook::PhoneBookFile> m_book;
    mutable QString m_bookFolder; // the program folder whose voice.mdb it reads
};
