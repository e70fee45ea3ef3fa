// The log list: a list control whose entries are appended as lines. It keeps
// every entry as given and displays it by the list's default rule: an entry
// whose last full stop comes after its last ':' and its last '\' is shown
// without the part from that full stop on (as a file name without its
// extension); entries are not numbered. Rows are 13 pixels high. Only the
// last MaxEntries entries are kept, so that a long download, which adds a line
// per progress report, costs a bounded amount of memory.
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace korva
{

class LogList : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int MaxEntries = 10000;

    explicit LogList(QWidget* parent = nullptr);

    // Adds entry as the last line, dropping the first when MaxEntries are kept.
    void appendEntry(const QString& entry);

    // Every entry as given, in order.
    QStringList entries() const;

    // The text displayed for entry by the rule above, without its control
    // characters (a list item is plain text).
    static QString displayText(const QString& entry);
};

} // namespace korva
