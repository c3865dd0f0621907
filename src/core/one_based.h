#pragma once
// A table indexed from 1, as the system's tables are (the device table, a script's actions
// and variables). Index 0 and indexes past the end are outside the table.

#include <QList>

template <class T> class OneBasedTable {
public:
    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool contains(int index) const { return index >= 1 && index <= count(); }
    T &operator[](int index) { return m_rows[index - 1]; }
    const T &operator[](int index) const { return m_rows[index - 1]; }
    // Appends a row and returns its index.
    int append(const T &row)
    {
        m_rows.append(row);
        return count();
    }
    void clear() { m_rows.clear(); }
    void resize(int rows) { m_rows.resize(rows); }
    const QList<T> &rows() const { return m_rows; }
    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }
    auto begin() { return m_rows.begin(); }
    auto end() { return m_rows.end(); }

private:
    QList<T> m_rows;
};
