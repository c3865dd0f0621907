/*
 * Keeps one replaceable lookup function, through which dialogs get from a window's tag to its
 * EditorHost.
 */
#include "editor/editor_host.h"

namespace {

std::function<EditorHost *(const QString &)> &finder()
{
    static std::function<EditorHost *(const QString &)> find;
    return find;
}

} // namespace

EditorHost *EditorHost::findByTag(const QString &tag)
{
    // An unset finder must be caught here, since calling an empty std::function throws.
    return finder() ? finder()(tag) : nullptr;
}

void EditorHost::setFinder(std::function<EditorHost *(const QString &)> find)
{
    finder() = std::move(find);
}
