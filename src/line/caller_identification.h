#pragma once
// Who is calling a line and which number was called: the caller's number from the call, the
// caller's name and company from the phone book (the name falling back to the call's own
// caller-ID name) and the called number on ISDN lines. In switchboard mode the serial feed
// gives the caller's number instead, so number and name are empty here and the called
// number is the extension configured for the line's device. Nothing here writes the
// window's state.

#include <QString>

#include <functional>

class ScriptModel;
struct LineState;

class CallerIdentification {
public:
    CallerIdentification(const ScriptModel &script, const LineState &state, std::function<QString()> tag);

    QString TapicallerID() const;
    // Looked up by cCallerID, which the caller sets from TapicallerID first.
    QString TapiCallerName() const;
    QString TapiCallerCompany() const;
    QString TapiCalledID() const;

private:
    void trace(const QString &text) const;
    bool switchboardMode() const;
    // The first phone-book entry whose match column(s) equal cCallerID: its "fname sname"
    // (byName) or its cname.
    QString lookUp(bool byName) const;

    const ScriptModel &m_script;
    const LineState &m_state;
    std::function<QString()> m_tag;
};
