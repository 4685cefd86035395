/*
 * Shared fixture for the logging tests. Each test starts from program defaults, with no loggers or
 * log start checks left over, session-start rotation off, a clock that returns the test's own
 * `now`, fixed day-first date and 24-hour time formats, and `ui` installed as the user interface.
 * TearDown also removes any e-mail notifier and log observer a test installed, so none of them
 * reaches the next test.
 */
#pragma once

#include <QFile>
#include <ostream>

#include "RecordingUserInterface.h"
#include "fixtures/TempHome.h"
#include "logging/Alerts.h"
#include "logging/TaskLogger.h"
#include "logging/UserInterface.h"
#include "platform/LocaleFormats.h"
#include "settings/GlobalSettings.h"

// Lets gtest print a QString in a failure message as quoted text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Fixed clock and locale formats, program defaults, a recording user interface and no loggers left from
// another test.
class LoggingTest : public TarnovexTest {
protected:
    void SetUp() override {
        ResetGlobalSettings();
        ForgetAllLoggers();
        ForgetLogStartChecks();
        SetSessionStartRotation(false);
        LocaleFormats::Set({QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")});
        DateTime::SetClock([this] { return now; });
        SetUserInterface(&ui);
    }
    void TearDown() override {
        SetUserInterface(nullptr);
        SetEmailNotifier(nullptr);
        SetLogObserver({});
        ForgetAllLoggers();
        ForgetLogStartChecks();
        SetSessionStartRotation(false);
        ResetGlobalSettings();
        TarnovexTest::TearDown();
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString DefaultLogPath() const { return home.File(QStringLiteral("Tarnovex.log")); }

    TDateTime now = DateTime::Encode(2026, 12, 8, 21, 30, 5);
    TRecordingUserInterface ui;
};
