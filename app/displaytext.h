// Text the window shows that may come from outside (a server's answer, a file
// name, an address): without control characters, so that none reaches a
// label, a panel or the log. The window shows every such text as plain text,
// never as rich text.
#pragma once

#include <QString>
#include <QStringView>

namespace korva
{

// text without its control characters (C0, DEL, C1) and line and paragraph
// separators.
QString withoutControls(QStringView text);

} // namespace korva
