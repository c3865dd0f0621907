#pragma once
// The rows of the phone book window's list: per row its text (the "Name" column), cells 1 to
// 5 (company, fax, phone, IP address, directory ID) and its key ("p" + phone_id for a row of
// the internal table, empty for a row of an external source).

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <string>
#include <vector>

struct PhoneListRow {
    QString text;
    std::array<QString, 5> cells;
    QString key;
};

// The rows as the source gave them, per row its first name, last name and cells 1 to 5 and
// its phone_id. Every text is kept in one block, so a fill of many rows copies characters
// instead of keeping a block per value; the list makes a row's name and key only when they
// are asked for.
class PhoneSourceRows {
public:
    static constexpr int kFields = 7;

    // phoneId -1: a row of an external source, which has no key.
    void append(const std::array<QString, kFields> &fields, qint64 phoneId);
    // Empties the rows; their storage stays for the next fill.
    void clear();
    int size() const { return int(m_rows.size()); }

    QStringView field(int row, int index) const;
    QStringView firstName(int row) const { return field(row, 0); }
    QStringView lastName(int row) const { return field(row, 1); }
    // Cell 1 to 5 of the list: company, fax, phone, IP address, directory ID.
    QString cell(int row, int number) const { return field(row, number + 1).toString(); }
    qint64 phoneId(int row) const { return m_rows[size_t(row)].phoneId; }

private:
    struct Row {
        std::array<qsizetype, kFields> ends; // of each field in m_texts
        qint64 phoneId;
    };
    std::u16string m_texts;
    std::vector<Row> m_rows;
};

class PhoneListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PhoneListModel(QObject *parent = nullptr);

    // "Name", "Company", "Fax", "Phone", "Ip Address", and "Use ID" with six columns.
    void setColumnCount(int columns);
    void setRows(PhoneSourceRows rows);
    // Empties the list and hands back its rows' storage, emptied too, for the next fill: a
    // refill of many rows then writes into memory it already has.
    PhoneSourceRows takeRows();
    PhoneListRow row(int index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    PhoneSourceRows m_rows;
    int m_columns = 5;
};
