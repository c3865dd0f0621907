#pragma once
// The login name of the user running the tests, as CUPS names a job's owner.

#include <QString>

#include <pwd.h>
#include <unistd.h>

namespace TestSupport {

inline QString userName()
{
    const passwd *user = ::getpwuid(::getuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

} // namespace TestSupport
