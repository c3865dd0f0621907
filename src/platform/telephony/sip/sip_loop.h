#pragma once
// The SIP agent's loop as its parts see it: the endpoints, accounts and dialogs run in the
// agent's thread and reach the program, the trace and one another's dialogs through it.

#include <QString>

#include <functional>
#include <memory>

struct sip_msg;

namespace Tel {

struct SipAccount;
struct SipDialog;
struct SipEvent;

class SipLoop {
public:
    // Runs the step in the agent's thread at a later turn of the loop; false once it has ended.
    virtual bool push(std::function<void()> step) = 0;
    // Tells the program's thread.
    virtual void post(const SipEvent &event) = 0;
    // A line of the "tapi" trace.
    virtual void trace(int address, const QString &text) = 0;

    virtual SipDialog *dialogOf(int call) = 0;
    // The account's dialog the request belongs to; nullptr when none.
    virtual const SipDialog *dialogOf(const SipAccount &account, const struct sip_msg *msg) const = 0;
    virtual void keep(std::unique_ptr<SipDialog> dialog) = 0;
    // Takes the dialog down, which sends what its state needs: CANCEL, BYE or 486.
    virtual void forget(int call) = 0;

protected:
    ~SipLoop() = default;
};

} // namespace Tel
