#pragma once
// Test fixture: each test gets a fresh program folder, a fresh settings location and the
// program-wide state as it is before start-up, with the edition's globals applied.

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QDialog;
class QObject;

class ProgramFolderFixture {
public:
    // Creates the folders and sets the globals for the given edition.
    explicit ProgramFolderFixture(int edition = 2);
    ~ProgramFolderFixture();

    QString programDir() const; // ends in "/"
    QString path(const QString &relative) const;
    QString configHome() const;
    // Writes a file (creating its folders) below the program folder.
    void writeFile(const QString &relative, const QByteArray &bytes) const;
    QByteArray readFile(const QString &relative) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Resets every program-wide variable of the system to its value before start-up: those of
// core and platform here, then those of each layer the test links, bottom first.
void resetAllGlobals();
// Adds the reset of one layer's variables (row: the layer's row in the layer table). The test
// support of each layer calls it from a static initialiser, so linking the support runs it.
bool addGlobalReset(int row, void (*reset)());
// Adds what a layer's support does to every program folder the fixture makes, after the folder
// is set up and before it is torn down (the windows' support puts boxes and file dialogs under
// the test's control).
bool addFolderHooks(void (*setUp)(), void (*tearDown)());
// Runs the line timers and the simulated lines this many times faster than they read, so
// their ratio holds (1: real time).
void setSimulationSpeed(double factor);
// Applies one edition row to the globals as the start-up does (without touching settings).
void applyEdition(int edition);
// Returns once every event posted before the call has been handled (false if the event
// loop never got there): the proof that what would have followed at once did not.
bool waitForPostedEvents();
// Returns once every timer of the event loop armed before the call to fire within realMs has
// fired and what it posted has been handled: a marker timer armed a little later than realMs
// (past a coarse timer's slack) fires after them. The proof that something due by then did
// not happen, whatever the load of the machine.
bool waitPastTimers(int realMs);
// The modal dialog helpers below come with the windows' test support.
// Closes every modal dialog that opens from now on, after the given delay, until stopped.
void autoCloseModalDialogs(int delayMs = 0);
void stopAutoCloseModalDialogs();
// Runs the action on the next modal dialog that opens (polling every few milliseconds),
// so a test can fill in and close a dialog that the code under test shows with exec().
// Returns the poll: deleting it stops the wait.
QObject *onNextModalDialog(std::function<void(QDialog *)> action);
