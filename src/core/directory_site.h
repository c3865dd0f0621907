#pragma once
// The web address of the directory service's site, where IP calls find each other by
// directory ID: the setting ipdialer/directorysite, by default the scheme and host of the
// edition's web address ("https://www.parlomax.example"). No trailing "/".

#include <QString>

QString directorySite();
