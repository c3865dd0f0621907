#include "messages/windows/load_messages_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "messages/message_store.h"
#include "messages/windows/message_overview_form.h"
#include "messages/windows/message_probe.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_hook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// The longest the user interface waits for its next turn during a build.
constexpr int kProgressMs = 50;
// Markers probed together: enough to outweigh a hand-over to another thread, few enough that
// the progress moves.
constexpr std::size_t kSlice = 256;

struct Listed {
    std::vector<MessageMailbox> mailboxes;
    std::vector<MessageRow> rows;
    int unheard = 0;
    int heard = 0;
};

QString nameColumn(const QVariant &firstName, const QVariant &lastName)
{
    QString text;
    if (!firstName.isNull())
        text = firstName.toString().left(1);
    text += u' ';
    if (!lastName.isNull())
        text += lastName.toString();
    return Conv::trimBlanks(text);
}

// The kind a marker name lists as, when this edition lists it and it is a marker at all.
std::optional<MessageKind> markerKind(const QString &name)
{
    if (!name.endsWith(QLatin1String(".new"), Qt::CaseInsensitive)
        && !name.endsWith(QLatin1String(".old"), Qt::CaseInsensitive))
        return std::nullopt;
    const QChar first = name.at(0).toLower();
    if (first == u'v' && gVoiceMessagesEnabled == kTrue)
        return MessageKind::Voice;
    if (first == u'f' && gFaxEnabled == kTrue)
        return MessageKind::Fax;
    return std::nullopt;
}

// The mailboxes of the table; false when it cannot be read.
bool readMailboxes(const QString &messageDir, std::vector<MessageMailbox> &mailboxes)
{
    static int serial = 0;
    const QString connection = QStringLiteral("message list %1").arg(++serial);
    bool read = false;
    {
        QSqlDatabase db = Db::openReadOnly(connection, messageDir + QStringLiteral("voice.mdb"));
        if (db.isOpen()) {
            bool ok = false;
            QSqlQuery query
                = Db::select(db, QStringLiteral("SELECT mailboxnr, Firstname, Lastname FROM UserInfo"), {}, &ok);
            read = ok;
            while (ok && query.next())
                mailboxes.push_back({ query.value(0).toString(), nameColumn(query.value(1), query.value(2)), {} });
        }
    }
    Db::close(connection);
    return read;
}

// A run of one folder's markers, probed together.
struct Slice {
    int folder; // a mailbox index
    std::size_t first;
    std::size_t end;
};

// Opens the message file of each marker of the slice; marks those that exist and takes their
// times. Touches only the slice's own rows, so slices can go to several threads at once.
int probeSlice(const Slice &slice, const std::vector<MessageMailbox> &mailboxes, std::vector<MessageRow> &rows,
    std::vector<char> &listed)
{
    const int folderFd = ::open(
        QFile::encodeName(mailboxes[std::size_t(slice.folder)].folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    int found = 0;
    for (std::size_t i = slice.first; i < slice.end; ++i) {
        MessageRow &row = rows[i];
        listed[i] = probeListed(folderFd, QFile::encodeName(mediaNameOf(row.markerName, row.kind)), &row.modified);
        found += listed[i];
    }
    ::close(folderFd);
    return found;
}

// Probes the slices on the pool's threads while this thread's event loop runs, showing the
// count found so far at least every kProgressMs; or, with one thread to run on, here, the
// event loop running between slices as often.
void probeAll(const std::vector<Slice> &slices, const std::vector<MessageMailbox> &mailboxes,
    std::vector<MessageRow> &rows, std::vector<char> &listed, QLabel *progress)
{
    std::atomic<int> found { 0 };
    const auto probe = [&](const Slice &slice) {
        found.fetch_add(probeSlice(slice, mailboxes, rows, listed), std::memory_order_relaxed);
    };
    const auto showFound = [&] { progress->setText(QString::number(found.load(std::memory_order_relaxed))); };
    if (slices.size() < 2 || QThreadPool::globalInstance()->maxThreadCount() < 2) {
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        for (const Slice &slice : slices) {
            probe(slice);
            if (sinceTurn.elapsed() >= kProgressMs) {
                showFound();
                QCoreApplication::processEvents();
                sinceTurn.restart();
            }
        }
        return;
    }
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, progress, showFound);
    watcher.setFuture(QtConcurrent::map(slices, probe));
    if (!watcher.isFinished()) {
        tick.start(kProgressMs);
        loop.exec();
    }
}

// Lists the markers of every mailbox folder and keeps those whose message file exists, in
// the order found.
void listMessages(const QString &messageDir, Listed &listed, QLabel *progress)
{
    prepareProbes();
    const QString root = messageDir + QStringLiteral("messages/");
    std::vector<MessageRow> markers;
    std::vector<Slice> slices;
    for (int box = 0; box < int(listed.mailboxes.size()); ++box) {
        MessageMailbox &mailbox = listed.mailboxes[std::size_t(box)];
        // A number that would lead out of the store (another station's table is outside
        // input) adds nothing, and nothing is created for it.
        mailbox.folder = MessageStore::mailboxFolder(root, mailbox.number);
        if (mailbox.folder.isEmpty())
            continue;
        QDir().mkpath(mailbox.folder);
        const QStringList names
            = MessageStore::listNames(mailbox.folder, QStringLiteral("v*.new;v*.old;f*.new;f*.old"));
        // Grown at most once a folder, and still by doubling over many small folders.
        if (const std::size_t needed = markers.size() + std::size_t(names.size()); needed > markers.capacity())
            markers.reserve(std::max(needed, 2 * markers.capacity()));
        for (const QString &name : names) {
            const auto kind = markerKind(name);
            if (!kind)
                continue;
            if (slices.empty() || slices.back().folder != box || slices.back().end - slices.back().first >= kSlice)
                slices.push_back({ box, markers.size(), markers.size() });
            ++slices.back().end;
            MessageRow row;
            row.markerName = name;
            row.mailbox = box;
            row.kind = *kind;
            row.heard = !name.endsWith(QLatin1String("new"), Qt::CaseInsensitive);
            markers.push_back(std::move(row));
        }
    }
    std::vector<char> found(markers.size(), 0);
    probeAll(slices, listed.mailboxes, markers, found, progress);
    // The rows stay where the markers were: a second list of thousands would be new memory
    // to touch.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!found[i])
            continue;
        MessageRow &row = markers[kept];
        if (kept != i)
            row = std::move(markers[i]);
        row.number = int(kept++);
        ++(row.heard ? listed.heard : listed.unheard);
    }
    markers.resize(kept);
    listed.rows = std::move(markers);
}

} // namespace

frmLoadMessages::frmLoadMessages(MessageOverViewform &overview)
    : QDialog(&overview, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_overview(overview)
{
    setObjectName(QStringLiteral("frmLoadMessages"));
    setWindowTitle(QStringLiteral("Loading Messages"));
    setModal(true);
    lblProgress = new QLabel(QStringLiteral("0"), this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(lblProgress);
    setFixedSize(twipsRect(0, 0, 1650, 540).size());
    centreOnScreen(this);
    LoadTimer = new Timer(QStringLiteral("LoadTimer"), this, 1000, true);
    connect(LoadTimer, &Timer::tick, this, &frmLoadMessages::LoadTimer_Timer);
}

int frmLoadMessages::showModal()
{
    return ModalHook<frmLoadMessages>::showModal(*this);
}

void frmLoadMessages::setTestDriver(std::function<void(frmLoadMessages &)> driver)
{
    ModalHook<frmLoadMessages>::setDriver(std::move(driver));
}

void frmLoadMessages::LoadTimer_Timer()
{
    LoadTimer->setEnabled(false);
    MessageOverViewform &overview = m_overview;
    overview.model()->clear();
    overview.messageinfo->clear();
    overview.messageinfo->document()->setModified(false);

    Listed listed;
    if (!readMailboxes(overview.lMessageDir, listed.mailboxes)) {
        if (gDebugOn == 1)
            LogError(QStringLiteral("msg"), 0,
                QStringLiteral("The mailbox table of %1voice.mdb cannot be read").arg(overview.lMessageDir),
                QStringLiteral("frmLoadMessages.LoadTimer"));
        overview.setCounters(0, 0);
        hide();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);

    listMessages(overview.lMessageDir, listed, lblProgress);
    lblProgress->setText(QString::number(listed.rows.size()));

    if (!listed.rows.empty()) {
        // Each row went in at the top of the list: the last one found comes first.
        std::reverse(listed.rows.begin(), listed.rows.end());
        overview.model()->setRows(std::move(listed.mailboxes), std::move(listed.rows));
        overview.model()->sortBy(overview.sortKey, overview.sortOrder);
        // After a build the row found first is the selected one.
        overview.selectRow(overview.model()->rowOfKey(QStringLiteral("M 0")));
        overview.Currentfile = overview.model()->tag(overview.currentRow());
        overview.loadmessageinfo();
    }
    overview.setCounters(listed.unheard, listed.heard);
    QApplication::restoreOverrideCursor();
    hide();
}
