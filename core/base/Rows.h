#pragma once

// A table of rows (the kinds of steps, parts and sources, the agent's tools) is a function
// returning a `const std::vector<Row>&` built once; these are its two lookups, so every table
// finds and lists its rows the same way.

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace merrowby::Rows {

// The rows by their `name`, to build once into a function-local static beside the table.
template <typename Row>
QHash<QString, const Row*> byName(const std::vector<Row>& rows)
{
    QHash<QString, const Row*> index;
    index.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& row : rows)
        index.insert(row.name, &row);
    return index;
}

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

} // namespace merrowby::Rows
