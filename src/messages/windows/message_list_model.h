#pragma once
// The rows of the message overview: one plain struct a message, handed over in one reset,
// sorted on the text of one column, found again by key.

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <vector>

enum class MessageKind { Voice, Fax };

// One listed message: its key ("M " + the sequence of its build), the texts of the seven
// columns (5 stays empty; 6 is the date as "yyyy/MM/dd HH:mm:ss", which sorts as text), the
// path of its ".wav" or ".tif" and its kind.
struct MessageRow {
    QString key;
    std::array<QString, 7> columns;
    QString tag;
    MessageKind kind = MessageKind::Voice;
};

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    static constexpr int kStatusColumn = 4;
    static constexpr int kSortDateColumn = 6;
    // The key of a column header ("mailboxnumber" ... "sortdate"; column 5 has none).
    static constexpr int HeaderKeyRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every row in one reset; the rows keep the order given.
    void setRows(std::vector<MessageRow> rows);
    void clear();
    // Orders the rows by the texts of one column without regard to case; equal texts keep
    // their order. order 0 ascending, anything else descending. Current row and selection
    // follow their rows.
    void sortBy(int column, int order);
    void setText(int row, int column, const QString &text);
    // Drops the rows of these keys in one change, so thousands at once stay linear; the
    // current row and selection of the rows that stay follow them.
    void removeKeys(const QSet<QString> &keys);

    const MessageRow &row(int index) const { return m_rows[std::size_t(index)]; }
    int rowOfKey(const QString &key) const { return m_rowOfKey.value(key, -1); }

private:
    void indexKeys();

    std::vector<MessageRow> m_rows;
    QHash<QString, int> m_rowOfKey;
};
