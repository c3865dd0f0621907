/*
 * Runs one fax at a time from start to completion. start() prepares the joined pages or reserves
 * an image name, opens the modem and sends its init lines one by one; after the last OK an
 * Endpoint is attached and the call is dialled or answered. The modem's result lines move m_step
 * until CONNECT, and from then on the endpoint's signals drive the fax. Whatever ends a fax goes
 * through finish(), which shuts the call down and leaves complete() to destroy the endpoint and
 * report. m_faxNumber changes with each completed fax, so events still queued from an earlier one
 * are recognised and dropped.
 */
#include "platform/fax/fax_engine_control.h"

#include "core/conversions.h"
#include "core/station_address.h"
#include "platform/fax/fax_endpoint.h"
#include "platform/fax/fax_pages.h"
#include "platform/fax/fax_work_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace Fax {

namespace {

// The wait for the answer to one init line; dialling and answering are not timed here.
constexpr int kModemAnswerMs = 5000;
constexpr int kImageNumberDigits = 4;

// Images being received now, as folder + "/" + stem: two controls never take one name.
QSet<QString> &heldFaxImageStems()
{
    // Shared by the controls of the whole process and guarded by no lock, so they must all live on
    // one thread.
    static QSet<QString> held;
    return held;
}

QString faxImageStem(const QString &fileName)
{
    // Cuts at the first dot, so "f0042.tif" and "f0042.new" both give "f0042".
    return fileName.section(QLatin1Char('.'), 0, 0);
}

// The number of an image name's stem ("f0042.tif" -> 42, "f12345.new" -> 12345): "f" and
// four digits, or more without a leading zero. 0 for any other name.
int faxImageNumber(const QString &fileName)
{
    if (!fileName.startsWith(QLatin1Char('f')))
        return 0;
    qsizetype end = 1;
    // isDigit() also accepts digits of other scripts; the bound of 128 keeps to ASCII.
    while (end < fileName.size() && fileName.at(end).isDigit() && fileName.at(end).unicode() < 128)
        ++end;
    const qsizetype digits = end - 1;
    // "f042.tif" has too few digits and "f00042.tif" has a zero it does not need, so both give 0.
    // Nine digits at most keep toInt() within an int.
    if ((end < fileName.size() && fileName.at(end) != QLatin1Char('.')) || digits < kImageNumberDigits
        || (digits > kImageNumberDigits && fileName.at(1) == QLatin1Char('0')) || digits > 9)
        return 0;
    return QStringView(fileName).mid(1, digits).toInt();
}

// A number to dial comes from a workstation's row: only what a modem dials reaches its
// command line, so no ";" or other text can turn a dial into further commands.
bool isDiallableNumber(const QString &number)
{
    static const QRegularExpression allowed(QStringLiteral("^[0-9 *#,+\\-().WwPpTt!@ABCD]*$"));
    return allowed.match(number).hasMatch();
}

QString withoutDialPunctuation(QString number)
{
    // "(030) 123-45" becomes "03012345"; commas, "W", "*" and the like stay, as they steer the
    // dialling.
    static const QRegularExpression dropped(QStringLiteral("[ \\-().]"));
    return number.remove(dropped);
}

} // namespace

EngineControl::EngineControl(qint16 slot, Options options, QObject *parent)
    : QObject(parent)
    , m_slot(slot)
    , m_options(std::move(options))
{
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(kModemAnswerMs);
    connect(&m_answerTimer, &QTimer::timeout, this,
        [this] { finish(ModemFailed, QStringLiteral("The modem did not answer")); });
}

EngineControl::~EngineControl()
{
    // Nothing may call back into a control that is going, so the signals are cut first. The modem
    // then lets go of the endpoint before the member that owns it is destroyed. No completion is
    // emitted on this path.
    if (m_endpoint)
        disconnect(m_endpoint.get(), nullptr, this, nullptr);
    if (m_modem) {
        disconnect(m_modem, nullptr, this, nullptr);
        m_modem->attachEndpoint(nullptr);
        if (m_running)
            m_modem->close();
    }
    if (!m_heldStem.isEmpty())
        heldFaxImageStems().remove(m_heldStem);
    removePagesFile();
}

void EngineControl::setProperty(int number, const QVariant &value)
{
    m_properties.insert(number, value);
    // A port handle set to 0 during a fax means the port is being taken away, so the fax is
    // cancelled.
    if (number == PortHandle && value.toUInt() == 0 && m_running)
        cancel();
}

QVariant EngineControl::property(int number) const
{
    return m_properties.value(number);
}

bool EngineControl::send()
{
    return start(true);
}

bool EngineControl::receive(qint16)
{
    return start(false);
}

bool EngineControl::convert(const QString &source, const QString &target)
{
    return convertToFaxTiff(source, target, m_properties.value(Resolution, 1).toInt() == 1);
}

SendPages EngineControl::sendPages() const
{
    auto text = [this](int number) { return m_properties.value(number).toString(); };
    SendPages job;
    // "a.tif++b.tif" gives two files, as empty parts are skipped; a file's own path therefore
    // cannot hold a "+".
    job.files = text(FilesToSend).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    // A resolution that was never set counts as 1, which is fine; convert() applies the same test.
    job.fine = m_properties.value(Resolution, 1).toInt() == 1;
    job.headerFormat = text(HeaderFormat);
    job.coverTemplate = text(CoverTemplate);
    job.coverFolder = m_options.coverFolder;
    // The values are matched by position, so their order must follow the order of the fields they
    // fill.
    job.parties = { text(SenderName), text(SenderCompany), text(SenderFax), text(SenderPhone), text(RecipientName),
        text(RecipientCompany), text(Subject), text(CoverComments) };
    job.when = Conv::now();
    return job;
}

void EngineControl::cancel()
{
    if (m_running)
        finish(CancelledByOperator, QStringLiteral("Cancelled by operator"));
}

// One listing, unsorted; any entry whose stem an image name could have takes that number.
QString EngineControl::nextImageName(const QString &folder)
{
    // start() builds m_heldStem in this same form; if the two differed, the lookup of held names
    // would miss.
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
    std::vector<int> numbers;
    // Folders, hidden and system entries are listed too, because each of them also occupies its
    // name.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const int number = faxImageNumber(entries.fileName());
        if (number > 0)
            numbers.push_back(number);
    }
    // The first free number is at most one past the count of taken ones.
    std::vector<bool> taken(numbers.size() + 2, false);
    for (const int number : numbers) {
        // Numbers past the end can be ignored: entries 1, 2 and 9 give five slots, 9 is left out,
        // and 3 is the first slot still false.
        if (size_t(number) < taken.size())
            taken[size_t(number)] = true;
    }
    for (int number = 1;; ++number) {
        // 42 gives "f0042" and 12345 gives "f12345", the two shapes faxImageNumber() reads back.
        const QString stem = QStringLiteral("f%1").arg(number, kImageNumberDigits, 10, QLatin1Char('0'));
        const bool free = size_t(number) >= taken.size() || !taken[size_t(number)];
        if (free && !heldFaxImageStems().contains(base + stem))
            return stem + QLatin1String(".tif");
    }
}

// False means only that a fax is already running. A fax that fails in here still returns true, and
// its failure arrives later as a completion signal.
bool EngineControl::start(bool sending)
{
    if (m_running)
        return false;
    // Set before anything can fail, since finish() does nothing while no fax is running.
    m_running = true;
    m_sending = sending;
    m_step = Step::Init;
    m_fax = FaxStatus();
    if (sending) {
        const QString number = m_properties.value(NumberToDial).toString();
        m_dialsAddress = StationAddress::isAddress(number);
        if (!m_dialsAddress && !isDiallableNumber(number)) {
            finish(BadNumberToDial, QStringLiteral("Number to dial holds characters a modem does not dial"));
            return true;
        }
        m_dialNumber = m_dialsAddress ? number.trimmed() : withoutDialPunctuation(number);
        const QString joined = newWorkFile(m_options.tempFolder, QString::fromLatin1(kJoinedPagesPattern));
        QString problem;
        int pages = 0;
        if (joined.isEmpty() || !writeSendPages(sendPages(), joined, &pages, &problem)) {
            // m_pagesFile is not set yet, so removePagesFile() would not find this file.
            if (!joined.isEmpty())
                QFile::remove(joined);
            finish(NothingToSend, problem.isEmpty() ? QStringLiteral("There is nothing to send") : problem);
            return true;
        }
        m_pagesFile = joined;
        m_fax.pageCount = pages;
    } else {
        const QString folder = m_properties.value(FaxFolder).toString();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            finish(NothingToSend, QStringLiteral("The fax folder %1 cannot be made").arg(folder));
            return true;
        }
        const QString name = nextImageName(folder);
        m_heldStem = QDir(folder).absolutePath() + QLatin1Char('/') + faxImageStem(name);
        // The name is held from here until complete(), because the image need not exist on disk
        // yet for another control's listing to see.
        heldFaxImageStems().insert(m_heldStem);
        m_fax.receivedFile = QDir(folder).absoluteFilePath(name);
    }
    m_modem = m_options.openModem ? m_options.openModem(m_properties.value(PortHandle).toUInt()) : nullptr;
    if (!m_modem) {
        finish(ModemFailed, QStringLiteral("There is no modem on the port handle"));
        return true;
    }
    connect(m_modem, &Modem::resultLine, this, &EngineControl::modemAnswered);
    // What the loss means depends on the step. In the middle of a fax the endpoint is terminated
    // instead, and its finished signal ends the fax with the endpoint's own code.
    connect(m_modem, &QObject::destroyed, this, [this] {
        if (m_step == Step::Init)
            finish(ModemFailed, QStringLiteral("The modem has gone"));
        else if (m_step == Step::Connecting)
            finish(NotConnected, QStringLiteral("The call has gone"));
        else if (m_step == Step::Fax && m_endpoint)
            m_endpoint->terminate();
    });
    m_initLines.clear();
    // Reset goes before init, and blank strings are skipped; with both blank the call is placed at
    // once.
    for (const int number : { ModemResetString, ModemInitString }) {
        const QString line = m_properties.value(number).toString().trimmed();
        if (!line.isEmpty())
            m_initLines.append(line);
    }
    sendNextInitLine();
    return true;
}

void EngineControl::sendNextInitLine()
{
    if (m_initLines.isEmpty())
        return connectCall();
    // Started before the command: if the modem answers from inside command(), the answer must find
    // the timer running to stop it.
    m_answerTimer.start();
    m_modem->command(m_initLines.takeFirst());
}

void EngineControl::modemAnswered(const QString &line)
{
    const QString text = line.trimmed();
    // Any line but an exact "OK" ends the fax here, a blank one included.
    if (m_step == Step::Init) {
        m_answerTimer.stop();
        if (text == QLatin1String("OK"))
            return sendNextInitLine();
        return finish(ModemFailed, QStringLiteral("The modem answered %1").arg(text));
    }
    // Once connected, result lines no longer count; the end of the fax comes from the endpoint.
    if (m_step != Step::Connecting)
        return;
    // A prefix test, so that "CONNECT 9600" matches as well.
    if (text.startsWith(QLatin1String("CONNECT"))) {
        m_step = Step::Fax;
        return setStatus(21, QStringLiteral("Handshaking"));
    }
    if (m_sending && text == QLatin1String("ERROR"))
        return finish(BadNumberToDial, QStringLiteral("The line cannot dial %1").arg(m_dialNumber));
    // "BUSY", "NO CARRIER" or an "ERROR" to ATA all end here, with the modem's own words as the
    // text.
    finish(NotConnected, text);
}

void EngineControl::connectCall()
{
    // The endpoint is attached and the step set before the command goes out, so that a result
    // arriving at once is read as the call's and not as an init answer.
    startEndpoint();
    m_step = Step::Connecting;
    if (m_sending) {
        setStatus(5, QStringLiteral("Dialing"));
        // An address goes as written: a dial mode letter before it would read as its first.
        m_modem->command((m_dialsAddress ? QStringLiteral("ATD") : QStringLiteral("ATDT")) + m_dialNumber);
        setStatus(6, QStringLiteral("Waiting to connect"));
    } else {
        m_modem->command(QStringLiteral("ATA"));
    }
}

// A modem that drives its endpoint on another thread has the endpoint's signals queued here:
// one that arrives once its fax has ended (finish() disconnected the endpoint, but not what was
// already on its way) belongs to no fax and is dropped.
template <typename Signal, typename Slot> void EngineControl::onEndpoint(Signal signal, Slot slot)
{
    // The step is tested as well because m_faxNumber changes only in complete(): between finish()
    // and complete() the number still matches.
    connect(m_endpoint.get(), signal, this, [this, fax = m_faxNumber, slot](auto... arguments) {
        if (fax == m_faxNumber && m_step != Step::Ending)
            slot(arguments...);
    });
}

void EngineControl::startEndpoint()
{
    Endpoint::Options options;
    options.role = m_sending ? Endpoint::Role::Calling : Endpoint::Role::Answering;
    options.ident = m_properties.value(StationIdentifier).toString();
    // Just one of the two files is set; the endpoint counts its finished pages by whether it has a
    // receive file.
    if (m_sending)
        options.sendFile = m_pagesFile;
    else
        options.receiveFile = m_fax.receivedFile;
    m_endpoint = std::make_unique<Endpoint>(options);
    Endpoint *endpoint = m_endpoint.get();
    onEndpoint(&Endpoint::remoteIdentReceived, [this](const QString &ident) {
        m_fax.remoteIdentifier = ident;
        // The status is copied when the event arises, so the receiver sees it as it was then,
        // whatever has changed since.
        post([this, fax = m_fax] { emit remoteIdentifier(m_slot, fax); });
    });
    onEndpoint(&Endpoint::pageStarted, [this](int page) {
        // A page starts once the one before it has been confirmed (or received).
        m_fax.pagesDone = std::max(m_fax.pagesDone, page - 1);
        if (m_sending)
            return setStatus(22, QStringLiteral("Sending Fax Page.."));
        // The total of a fax being received is not known beforehand, so it follows the pages done;
        // when sending, it was fixed in start().
        m_fax.pageCount = m_fax.pagesDone;
        setStatus(23, QStringLiteral("Receiving page"));
    });
    onEndpoint(&Endpoint::pageSent, [this](int) { setStatus(24, QStringLiteral("End of page")); });
    onEndpoint(&Endpoint::pageEnded, [this](int done) {
        m_fax.pagesDone = done;
        if (!m_sending)
            m_fax.pageCount = done;
    });
    onEndpoint(
        &Endpoint::traceLine, [this](const QString &text) { post([this, text] { emit trace(m_slot, text, 1); }); });
    onEndpoint(&Endpoint::finished, [this, endpoint](int code, const QString &text) {
        setStatus(25, QStringLiteral("Disconnecting"));
        // Tested before the code: a fax ended over an unwritten page completes as a dropped call,
        // which would hide the real reason.
        if (endpoint->pagesNotStored() > 0)
            return finishUnstored(*endpoint);
        if (code == 0)
            finish(Completed, QStringLiteral("OK"));
        else
            finish(EndpointCodeBase + code, text);
    });
    // Comes last, because the modem may drive the endpoint from here on and a signal emitted
    // before its connection would be lost.
    m_modem->attachEndpoint(endpoint);
}

void EngineControl::finishUnstored(const Endpoint &endpoint)
{
    // With pages 1 and 2 whole on disk and the third not, pagesDone() is 2 and the text names page
    // 3.
    m_fax.pagesNotStored = endpoint.pagesNotStored();
    QString text = QStringLiteral("Page %1 could not be written to the disk (full?), so it was not confirmed")
                       .arg(endpoint.pagesDone() + 1);
    if (!endpoint.storeProblem().isEmpty())
        text += QStringLiteral("; the pages before it cannot be cut apart from it: ") + endpoint.storeProblem();
    finish(PagesNotStored, text);
}

void EngineControl::setStatus(int code, const QString &text)
{
    m_fax.statusCode = code;
    m_fax.statusText = text;
    post([this, fax = m_fax] { emit status(m_slot, fax); });
}

// What is still posted when its fax has completed (a stop completes it at once) belongs to
// no fax any more and is dropped.
void EngineControl::post(std::function<void()> emitter)
{
    // Queued, so a receiver runs after the method that posted the event has returned. Events keep
    // their order, and those still waiting are discarded with the control if it is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this, fax = m_faxNumber, emitter = std::move(emitter)] {
            if (fax == m_faxNumber)
                emitter();
        },
        Qt::QueuedConnection);
}

// The fax ends now; its last events follow the ones already posted, once the endpoint is
// gone (it may be inside its own signal here) and the image it wrote is closed.
void EngineControl::finish(int code, const QString &text)
{
    // The first cause to end a fax wins; later calls change neither its code nor its text.
    if (!m_running || m_step == Step::Ending)
        return;
    m_step = Step::Ending;
    m_answerTimer.stop();
    if (m_endpoint) {
        // Cut off before terminate(), which emits finished itself. On an endpoint that has already
        // finished, terminate() does nothing, so this also works from inside its finished signal.
        disconnect(m_endpoint.get(), nullptr, this, nullptr);
        m_endpoint->terminate();
        m_fax.pagesDone = m_endpoint->pagesDone();
        if (!m_sending)
            m_fax.pageCount = m_fax.pagesDone;
    }
    if (m_modem) {
        // close() may bring further result lines, so the modem is disconnected first; it also
        // drops the endpoint here, before complete() destroys it.
        disconnect(m_modem, nullptr, this, nullptr);
        m_modem->attachEndpoint(nullptr);
        m_modem->close();
        m_modem = nullptr;
    }
    // Now, not with the last events: a program that ends right after a stop never runs them.
    removePagesFile();
    m_endingCode = code;
    m_endingText = text;
    post([this] { complete(); });
}

void EngineControl::stop()
{
    if (!m_running)
        return;
    // If the fax was already ending, finish() does nothing and the earlier code is kept.
    // complete() then runs at once, and the one finish() posted is dropped because the fax number
    // has moved on.
    finish(StoppedByProgram, QStringLiteral("The program stopped during the fax"));
    complete();
}

void EngineControl::removePagesFile()
{
    if (!m_pagesFile.isEmpty())
        QFile::remove(m_pagesFile);
    // Clearing the name makes further calls harmless; finish(), complete() and the destructor all
    // call this.
    m_pagesFile.clear();
}

void EngineControl::complete()
{
    // Destroyed first, so that spandsp has let go of the image before it is handed over or
    // removed.
    m_endpoint.reset();
    m_fax.completionCode = m_endingCode;
    m_fax.completionText = m_endingText;
    if (!m_sending && !m_fax.receivedFile.isEmpty()) {
        // An image without a single finished page is deleted rather than reported, and the
        // completion then carries no file name.
        if (m_fax.pagesDone > 0)
            emit receivedFile(m_slot, m_fax);
        else
            QFile::remove(m_fax.receivedFile);
    }
    if (m_fax.pagesDone == 0)
        m_fax.receivedFile.clear();
    removePagesFile();
    // Released only after the image has been handed over or removed, so no other control takes the
    // name in between.
    heldFaxImageStems().remove(m_heldStem);
    m_heldStem.clear();
    // The control is idle again and the fax number has advanced before completion is emitted, so a
    // slot may start the next fax right away without its events being dropped.
    m_running = false;
    m_step = Step::Idle;
    ++m_faxNumber;
    emit completion(m_slot, m_fax);
}

} // namespace Fax
