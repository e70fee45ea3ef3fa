/*
 * Stores two texts per row: the shortened one to display and, under EntryRole, the original that
 * entries() reads back.
 */
#include "loglist.h"

#include "displaytext.h"

namespace korva
{

namespace
{

constexpr int RowHeight = 13;
// The entry as given, kept beside its displayed text.
constexpr int EntryRole = Qt::UserRole;

} // namespace

LogList::LogList(QWidget* parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void LogList::appendEntry(const QString& entry)
{
    // takeItem() hands over ownership, so the removed row must be deleted here.
    if (count() >= MaxEntries)
        delete takeItem(0);
    auto* item = new QListWidgetItem(displayText(entry));
    item->setData(EntryRole, entry);
    item->setSizeHint(QSize(0, RowHeight));
    addItem(item);
}

QStringList LogList::entries() const
{
    QStringList all;
    all.reserve(count());
    for (int row = 0; row < count(); ++row)
        all << item(row)->data(EntryRole).toString();
    return all;
}

QString LogList::displayText(const QString& entry)
{
    const QString shown = withoutControls(entry);
    const qsizetype stop = shown.lastIndexOf(u'.');
    // A missing ':' or '\' gives -1, which is below the position of any full stop. "a.zip" shows
    // as "a", "a.b: c" stays whole, and a text ending in "..." loses its last dot.
    if (stop < 0 || stop < shown.lastIndexOf(u':') || stop < shown.lastIndexOf(u'\\'))
        return shown;
    return shown.left(stop);
}

} // namespace korva
