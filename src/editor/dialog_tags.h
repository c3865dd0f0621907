#pragma once
// The Tag an editor dialog leaves for its opener when it closes.

#include <QString>

inline const QString kOk = QStringLiteral("ok");
inline const QString kCancel = QStringLiteral("cancel");
