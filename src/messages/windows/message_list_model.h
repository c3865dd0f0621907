#pragma once
// The rows of the message overview: one compact record a message, handed over in one reset;
// the texts of a row's cells are made when the row is shown, and its length is read from
// its files then. Sorted on the text of one column, found again by key.

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <ctime>
#include <vector>

enum class MessageKind : quint8 { Voice, Fax };

// A mailbox as its rows show it: its number as stored (column 0), its name (column 1) and
// its folder, without a closing separator.
struct MessageMailbox {
    QString number;
    QString name;
    QString folder;
};

// One listed message: the state marker that lists it ("v11.new", "F0012.OLD", as listed),
// the modification time of its ".wav" or ".tif", the order in which the build found it
// (its key is "M " and that number) and its mailbox.
struct MessageRow {
    // The length before the files were read for it, and that of a fax whose pages are not
    // known ("?").
    static constexpr qint64 kLengthUnread = -0x7fffffffffffffffLL - 1;
    static constexpr qint64 kNoPages = kLengthUnread + 1;
    QString markerName;
    std::time_t modified = 0;
    // Seconds of a voice message or pages of a fax; read from the files when first shown.
    mutable qint64 length = kLengthUnread;
    int number = 0;
    int mailbox = 0;
    MessageKind kind = MessageKind::Voice;
    bool heard = false; // listed by a ".old" marker
};

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Column 5 stays empty; 6 is the date as "yyyy/MM/dd HH:mm:ss", which sorts as text.
    static constexpr int kColumns = 7;
    static constexpr int kLengthColumn = 3;
    static constexpr int kStatusColumn = 4;
    static constexpr int kSortDateColumn = 6;
    // The key of a column header ("mailboxnumber" ... "sortdate"; column 5 has none).
    static constexpr int HeaderKeyRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every row in one reset; the rows keep the order given, and each names one of
    // the mailboxes.
    void setRows(std::vector<MessageMailbox> mailboxes, std::vector<MessageRow> rows);
    void clear();
    // Orders the rows by the texts of one column without regard to case; equal texts keep
    // their order. order 0 ascending, anything else descending. Current row and selection
    // follow their rows.
    void sortBy(int column, int order);
    void setStatus(int row, const QString &text);
    // Drops the rows of these keys in one change, so thousands at once stay linear; the
    // current row and selection of the rows that stay follow them.
    void removeKeys(const QSet<QString> &keys);

    // The text of a cell as the list shows it.
    QString text(int row, int column) const;
    QString key(int row) const;
    // The message file: the mailbox folder + "/" + the marker's stem + "wav" or "tif".
    QString tag(int row) const;
    MessageKind kind(int row) const { return m_rows[std::size_t(row)].kind; }
    // -1 when no row has the key.
    int rowOfKey(const QString &key) const;

private:
    QString pathOf(const MessageRow &message) const;
    qint64 lengthOf(const MessageRow &message) const;
    void indexKeys();
    // Puts the rows in the order of the permutation (new row -> old row), carrying the
    // persistent indexes along.
    void reorder(const std::vector<int> &permutation);

    std::vector<MessageMailbox> m_mailboxes;
    std::vector<MessageRow> m_rows;
    std::vector<int> m_rowOfNumber;
    // Column 4 of the rows it was set for since the build, by number; the others show "New"
    // or "Old" as listed.
    QHash<int, QString> m_statusOfNumber;
};
