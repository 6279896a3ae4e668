#pragma once

// A table of rows (the kinds of steps, parts and sources, the agent's tools) is a function
// returning a `const std::vector<Row>&` built once; these are its two lookups, so every table
// finds and lists its rows the same way.

#include "core/base/WordIndex.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace merrowby::Rows {

// The names of the rows `keep` keeps (all of them without it), in table order.
template <typename Row>
QStringList names(const std::vector<Row>& rows, bool (*keep)(const Row& row))
{
    QStringList kept;
    for (const Row& row : rows)
        if (!keep || keep(row))
            kept << row.name;
    return kept;
}

// The rows by their `name`, through an index of the names (WordIndex): a row's place in the
// index is its place in the table.
template <typename Row>
class ByName {
public:
    explicit ByName(const std::vector<Row>& rows) : m_rows(rows), m_names(names<Row>(rows, nullptr)) {}

    // The row of that name, or `missing`.
    const Row* value(QStringView name, const Row* missing = nullptr) const
    {
        const qsizetype place = m_names.placeOf(name);
        return place < 0 ? missing : &m_rows[size_t(place)];
    }

private:
    const std::vector<Row>& m_rows;
    WordIndex m_names;
};

// The rows by their `name`, to build once into a function-local static beside the table.
template <typename Row>
ByName<Row> byName(const std::vector<Row>& rows)
{
    return ByName<Row>(rows);
}

} // namespace merrowby::Rows
