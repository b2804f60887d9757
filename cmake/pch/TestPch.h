// The library's precompiled headers and Qt Test's, compiled once for every test.
#pragma once

#include "LibraryPch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
