#pragma once
// A new line window holding the default answering script, as File > New Script makes it.

#include "line_window/line_window.h"

#include <QString>

#include <memory>

inline std::unique_ptr<ScriptFrm> newAnsweringScript(int number = 1)
{
    auto window = std::make_unique<ScriptFrm>();
    window->setTag(QStringLiteral("Index %1").arg(number));
    window->setCaption(QStringLiteral("Script %1").arg(number));
    window->InitScript();
    return window;
}
