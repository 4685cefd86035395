/*
 * Drives the preferences dialog TPrefsForm through its widgets, found by caption or object name,
 * and checks what reaches the global settings, the shared packer definition lists and the store.
 * The fixture installs recorders for the dialog's errors, confirmations and text prompts so
 * nothing blocks, moves the config folder into the temporary home, fixes the dial entries and
 * resets the remembered page and node. A typical test opens the form on a page, changes controls,
 * calls accept and then Apply, and reads GlobalSettings, sometimes after saving, resetting and
 * loading them again. A final test covers converting between key sequences and stored hot-key
 * codes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <mutex>

#include "UiFixtures.h"
#include "packing/PackerSettings.h"
#include "packing/Packers.h"
#include "platform/Autostart.h"
#include "platform/HotKeys.h"
#include "settings/Language.h"
#include "ui/LogModel.h"
#include "ui/PreferencesDialog.h"

namespace {

// Returns the first descendant of type T whose text equals the caption exactly, & mnemonic marker
// included. When none matches it records a non-fatal failure and returns nullptr.
template <typename T>
T* ByText(QWidget* root, const QString& text) {
    for (T* widget : root->findChildren<T*>())
        if (widget->text() == text)
            return widget;
    ADD_FAILURE() << "no control captioned " << text.toStdString();
    return nullptr;
}

// Finds a descendant by object name and reports a missing one as a failure that names it.
template <typename T>
T* Named(QWidget* root, const char* name) {
    T* widget = root->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Records what the dialog tells and answers its questions without blocking.
struct TRecordedMessages {
    QStringList errors;
    QStringList confirmations;
    // This is the answer every confirmation receives, and true lets deletions go ahead.
    bool confirmAnswer = true;
    // AskText returns this text, and when it is empty AskText reports no answer, as a cancel
    // would.
    QString typedName;

    // Replaces the handlers in the shared DialogMessages table with lambdas that capture this, so
    // the object must outlive any dialog that calls them; TearDown puts the defaults back with
    // ResetDialogMessages.
    void Install() {
        TDialogMessages& m = DialogMessages();
        m.Error = [this](QWidget*, const QString& caption, const QString& text) {
            errors.append(caption + " | " + text);
        };
        // Warnings go to the same list as errors, so a test counting errors counts warnings too.
        m.Warning = m.Error;
        m.Information = [](QWidget*, const QString&, const QString&) {};
        m.Confirm = [this](QWidget*, const QString& caption, const QString& text) {
            confirmations.append(caption + " | " + text);
            return confirmAnswer;
        };
        m.AskText = [this](QWidget*, const QString&, const QString&, QString& text) {
            text = typedName;
            return !typedName.isEmpty();
        };
        m.AskFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    }
};

class PreferencesDialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The static's initializer runs RegisterPackers once per process, however many tests use
        // this fixture.
        static const bool registered = [] {
            RegisterPackers();
            return true;
        }();
        (void)registered;
        // The previous value is kept and the variable pointed into the temporary home, so files
        // placed under the user's config folder land there; TearDown restores it.
        previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.File(QStringLiteral("config")).toUtf8());
        // A fixed pair of dial entries replaces the system's own, so list rows are predictable.
        TPrefsForm::DialEntriesSource = [] {
            return QStringList{QStringLiteral("Office VPN"), QStringLiteral("Modem")};
        };
        // The remembered page and node are static and outlive a test, so resetting them keeps one
        // test's OK from choosing the page the next test opens on.
        TPrefsForm::RememberedPage = 0;
        TPrefsForm::RememberedNode = 0;
        LoadGlobalSettings();
        messages.Install();
    }
    void TearDown() override {
        // One test installs two hardware profiles, so the source goes back to an empty list.
        // DialEntriesSource needs no reset, because SetUp sets it every time.
        TPrefsForm::HardwareProfilesSource = [] { return QStringList(); };
        ResetDialogMessages();
        // A language loaded by a test is unloaded, so later tests see the default texts.
        UnloadLanguageFile();
        qputenv("XDG_CONFIG_HOME", previousConfig);
        UiTest::TearDown();
    }

    QByteArray previousConfig;
    TRecordedMessages messages;
};

TEST_F(PreferencesDialogTest, ChangedPreferencesAreSavedAndLoadedAgainValueForValue) {
    {
        // The form is scoped so that it is destroyed before the settings are reset and loaded
        // again.
        TPrefsForm form(nullptr, TPrefsForm::pgStartup);
        ByText<QCheckBox>(&form, "Run &minimized")->setChecked(true);
        ByText<QCheckBox>(&form, "Show splash scr&een at startup")->setChecked(false);
        ByText<QCheckBox>(&form, "Run at system &startup")->setChecked(true);
        ByText<QCheckBox>(&form, "Show main window on Hot Key:")->setChecked(true);
        Named<QKeySequenceEdit>(&form, "hotKey")
            ->setKeySequence(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
        ByText<QRadioButton>(&form, "Disable - only one Task can run at a time")->setChecked(true);
        Named<QSpinBox>(&form, "pauseMin")->setValue(17);
        ByText<QRadioButton>(&form, "Custom temporary folder:")->setChecked(true);
        Named<QLineEdit>(&form, "tempFolder")->setText(QStringLiteral("/var/tmp/tarnovex"));
        ByText<QCheckBox>(&form, "Show grid")->setChecked(true);
        ByText<QRadioButton>(&form, "Realtime")->setChecked(true);
        ByText<QRadioButton>(&form, "Abort/Stop")->setChecked(true);
        Named<QLineEdit>(&form, "emailTo")->setText(QStringLiteral("ann@example.org"));
        // Row 2 holds Modem: the source gives two entries, and the expected value shows that one
        // row comes before them.
        Named<QListWidget>(&form, "dialEntries")->setCurrentRow(2);
        ByText<QCheckBox>(&form, "Enable activity logging")->setChecked(false);
        // The skip list is set in the global settings directly, since no profiles exist here to
        // tick in the dialog, and Apply has to keep it.
        GlobalSettings().TasksDefaults.HardwareSkipList = QStringLiteral("Docked,Undocked");
        // accept checks and closes the dialog, Apply then carries the form's values into
        // GlobalSettings, and SaveGlobalSettings writes them to the store.
        form.accept();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        form.Apply();
        SaveGlobalSettings();
    }
    // Resetting and loading read everything back from the store, so the checks below see the saved
    // values, not the ones in memory.
    ResetGlobalSettings();
    LoadGlobalSettings();
    const TGlobalSettings& g = GlobalSettings();
    EXPECT_TRUE(g.Startup.StartupRunMinimized);
    EXPECT_FALSE(g.Startup.StartupShowSplash);
    EXPECT_TRUE(g.Startup.StartupHotKeyUse);
    // Ctrl+Alt+B is stored as the letter's code with both modifier flags OR-ed in.
    EXPECT_EQ(g.Startup.StartupHotKey, quint16('B' | kHotKeyCtrl | kHotKeyAlt));
    EXPECT_TRUE(g.Performance.DisallowSimultaneousBackup);
    EXPECT_EQ(g.Performance.SchedulePauseMin, 17);
    EXPECT_FALSE(g.Performance.TempDirDefault);
    EXPECT_EQ(g.Performance.TempDirCustom, QStringLiteral("/var/tmp/tarnovex"));
    EXPECT_TRUE(g.LogDisplay.LogGrid);
    // The Realtime radio maps to CPU performance 6, and Abort/Stop maps to battery mode A.
    EXPECT_EQ(g.TasksDefaults.CpuPerformance, 6);
    EXPECT_EQ(g.TasksDefaults.PowerBatteryMode, QStringLiteral("A"));
    EXPECT_EQ(g.TasksDefaults.EmailTo, QStringLiteral("ann@example.org"));
    EXPECT_EQ(g.TasksDefaults.DialEntry, QStringLiteral("Modem"));
    EXPECT_FALSE(g.TasksDefaults.LogEnabled);
    // No hardware profiles exist here; names from elsewhere are kept rather than dropped.
    EXPECT_EQ(g.TasksDefaults.HardwareSkipList, QStringLiteral("Docked,Undocked"));
    EXPECT_TRUE(Autostart::Exists());

    // The reopened dialog shows the stored values again.
    TPrefsForm again(nullptr, TPrefsForm::pgStartup);
    EXPECT_EQ(Named<QSpinBox>(&again, "pauseMin")->value(), 17);
    EXPECT_EQ(Named<QKeySequenceEdit>(&again, "hotKey")->keySequence(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
    EXPECT_EQ(Named<QListWidget>(&again, "dialEntries")->currentItem()->text(), QStringLiteral("Modem"));
    EXPECT_TRUE(ByText<QCheckBox>(&again, "Run at system &startup")->isChecked());
}

TEST_F(PreferencesDialogTest, CancelLeavesEverySettingAsItWas) {
    // This copy of the settings, taken before the dialog opens, is compared field by field after
    // rejecting.
    const TGlobalSettings before = GlobalSettings();
    TPrefsForm form(nullptr, TPrefsForm::pgPerformance);
    ByText<QCheckBox>(&form, "Run &minimized")->setChecked(true);
    Named<QSpinBox>(&form, "pauseMin")->setValue(99);
    ByText<QCheckBox>(&form, "Show grid")->setChecked(true);
    Named<QLineEdit>(&form, "emailTo")->setText(QStringLiteral("bob@example.org"));
    // Controls on several pages are changed, the autostart box among them, although the dialog
    // opened on the performance page.
    ByText<QCheckBox>(&form, "Run at system &startup")->setChecked(true);
    form.reject();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    const TGlobalSettings& g = GlobalSettings();
    EXPECT_EQ(g.Startup.StartupRunMinimized, before.Startup.StartupRunMinimized);
    EXPECT_EQ(g.Performance.SchedulePauseMin, before.Performance.SchedulePauseMin);
    EXPECT_EQ(g.LogDisplay.LogGrid, before.LogDisplay.LogGrid);
    // The summary colour was never touched, and comparing it shows that rejecting rewrote nothing.
    EXPECT_EQ(g.LogDisplay.LogSummaryColorBg, before.LogDisplay.LogSummaryColorBg);
    EXPECT_EQ(g.TasksDefaults.EmailTo, before.TasksDefaults.EmailTo);
    EXPECT_FALSE(Autostart::Exists());
}

TEST_F(PreferencesDialogTest, DefaultPasswordChangesOnlyWithMatchingEntries) {
    {
        TPrefsForm form(nullptr, TPrefsForm::pgStartup);
        auto* change = Named<QCheckBox>(&form, "changePassword");
        EXPECT_TRUE(change->isEnabled());  // an empty password matches the empty field
        change->setChecked(true);
        Named<QLineEdit>(&form, "newPassword")->setText(QStringLiteral("one"));
        Named<QLineEdit>(&form, "confirmPassword")->setText(QStringLiteral("two"));
        // The new and confirmed passwords differ, so accept is refused with one error, and the
        // dialog moves to the password node of the Task Defaults page.
        form.accept();
        EXPECT_NE(form.result(), QDialog::Accepted);
        ASSERT_EQ(messages.errors.size(), 1);
        EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("do not match")))
            << messages.errors[0].toStdString();
        EXPECT_EQ(form.CurrentPage(), TPrefsForm::pgTaskDefaults);
        EXPECT_EQ(form.CurrentNode(), TPrefsForm::ndPassword);

        Named<QLineEdit>(&form, "confirmPassword")->setText(QStringLiteral("one"));
        Named<QLineEdit>(&form, "reminder")->setText(QStringLiteral("the number"));
        // With matching entries and a reminder the dialog accepts, and the node last shown is
        // remembered.
        form.accept();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        form.Apply();
    }
    EXPECT_EQ(GlobalSettings().TasksDefaults.Password, QStringLiteral("one"));
    EXPECT_EQ(GlobalSettings().TasksDefaults.PasswordReminder, QStringLiteral("the number"));
    EXPECT_EQ(TPrefsForm::RememberedNode, TPrefsForm::ndPassword);

    // A wrong current password keeps the change box disabled and the password as it was.
    TPrefsForm form(nullptr);
    EXPECT_EQ(form.CurrentPage(), TPrefsForm::pgTaskDefaults);  // the remembered page
    Named<QLineEdit>(&form, "currentPassword")->setText(QStringLiteral("wrong"));
    auto* change = Named<QCheckBox>(&form, "changePassword");
    // The stored password is one while the current field holds wrong, so the change box is
    // disabled.
    EXPECT_FALSE(change->isEnabled());
    // Ticking the disabled box from code and typing a new password still leave the stored password
    // as it was after Apply.
    change->setChecked(true);
    Named<QLineEdit>(&form, "newPassword")->setText(QStringLiteral("x"));
    form.accept();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    form.Apply();
    EXPECT_EQ(GlobalSettings().TasksDefaults.Password, QStringLiteral("one"));
}

TEST_F(PreferencesDialogTest, OpensTheAskedDefinitionAndIgnoresAnEntryBeyondTheList) {
    // The third argument picks a definition by index: 2 selects list row 2 and fills the fields
    // from the third shipped encryptor.
    TPrefsForm third(nullptr, TPrefsForm::pgEncryptors, 2);
    EXPECT_EQ(third.CurrentPage(), TPrefsForm::pgEncryptors);
    EXPECT_EQ(Named<QListWidget>(&third, "encryptors")->currentRow(), 2);
    EXPECT_EQ(Named<QLineEdit>(&third, "encryptorField1")->text(), DefaultEncryptors()[2].Decrypt);
    // Long commands show their start, where the program and its switches are.
    EXPECT_EQ(Named<QLineEdit>(&third, "encryptorField1")->cursorPosition(), 0);

    // Index 500 lies beyond the list, so the first definition is shown instead.
    TPrefsForm beyond(nullptr, TPrefsForm::pgCompressors, 500);
    EXPECT_EQ(Named<QListWidget>(&beyond, "compressors")->currentRow(), 0);
    EXPECT_EQ(Named<QLineEdit>(&beyond, "compressorField4")->text(), DefaultCompressors()[0].AddFiles);
    // Switching definitions also moves the cursor of the long command field back to its start.
    Named<QListWidget>(&beyond, "compressors")->setCurrentRow(3);
    EXPECT_EQ(Named<QLineEdit>(&beyond, "compressorField4")->cursorPosition(), 0);
}

TEST_F(PreferencesDialogTest, DefinitionEditsReachTheListsEvenWhenCancelled) {
    // When Add asks for a name, AskText answers with this one.
    messages.typedName = QStringLiteral("My Crypt");
    {
        TPrefsForm form(nullptr, TPrefsForm::pgEncryptors);
        auto* list = Named<QListWidget>(&form, "encryptors");
        const int before = list->count();
        Named<QPushButton>(&form, "encryptorAdd")->click();
        ASSERT_EQ(list->count(), before + 1);
        EXPECT_EQ(list->currentRow(), 0);  // the list is refilled and its first definition shown
        // The new definition is the last row, at index before, and its fields start empty.
        list->setCurrentRow(before);
        EXPECT_TRUE(Named<QLineEdit>(&form, "encryptorField1")->text().isEmpty());
        Named<QLineEdit>(&form, "encryptorField1")->setText(QStringLiteral("mycrypt -d %%S %%D %%P"));
        // Row 0 shows the shipped AES definition, which Delete then removes.
        list->setCurrentRow(0);

        // Delete asks first and removes the shown definition by name.
        Named<QPushButton>(&form, "encryptorDelete")->click();
        // confirmAnswer is true, so the deletion goes ahead; afterwards no definition is shown and
        // Delete is disabled.
        ASSERT_EQ(messages.confirmations.size(), 1);
        EXPECT_TRUE(
            messages.confirmations[0].contains(QStringLiteral("\"AES (256 Bit)\" encryptors from list")))
            << messages.confirmations[0].toStdString();
        EXPECT_TRUE(Named<QLineEdit>(&form, "encryptorField0")->text().isEmpty());
        EXPECT_FALSE(Named<QPushButton>(&form, "encryptorDelete")->isEnabled());
        // Rejecting does not undo these edits, because they were made in the shared definition
        // lists.
        form.reject();
    }
    {
        // PackerSettingsMutex guards the shared lists and is held while they are read.
        std::lock_guard lock(PackerSettingsMutex());
        TExternalEncryptorSettings* mine = ExternalEncryptors().FindEncryptor(QStringLiteral("My Crypt"));
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->Value(TEncryptorField::Decrypt), QStringLiteral("mycrypt -d %%S %%D %%P"));
        // The edited definition holds the typed decrypt command and is flagged Modified.
        EXPECT_TRUE(mine->Modified);
        EXPECT_EQ(ExternalEncryptors().FindEncryptor(QStringLiteral("AES (256 Bit)")), nullptr);
    }
    // Restore brings the shipped definition back and keeps the user's own.
    TPrefsForm form(nullptr, TPrefsForm::pgEncryptors);
    // Restore adds the shipped AES definition back, and the user's My Crypt stays.
    Named<QPushButton>(&form, "encryptorRestore")->click();
    std::lock_guard lock(PackerSettingsMutex());
    EXPECT_NE(ExternalEncryptors().FindEncryptor(QStringLiteral("AES (256 Bit)")), nullptr);
    EXPECT_NE(ExternalEncryptors().FindEncryptor(QStringLiteral("My Crypt")), nullptr);
}

TEST_F(PreferencesDialogTest, EncryptorPageSaysThatAPasswordPlaceholderExposesThePassword) {
    TPrefsForm form(nullptr, TPrefsForm::pgEncryptors);
    // The note is found by object name and checked by its opening words and key phrases.
    const QString note = Named<QLabel>(&form, "EncryptorPasswordNoteLabel")->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("%%P puts the password on the encryptor's command line")))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("every user of this computer can read it")));
    EXPECT_TRUE(note.contains(QStringLiteral("--password-fd=%%K")));
    // The shipped definitions shown there follow that advice.
    EXPECT_EQ(Named<QLineEdit>(&form, "encryptorField0")->text(),
              QStringLiteral("crypt -ca %%S %%D --password-fd=%%K"));
}

TEST_F(PreferencesDialogTest, AlertSetIsWrittenWhenAnotherSetIsChosen) {
    TPrefsForm form(nullptr, TPrefsForm::pgTaskDefaults);
    // Several checkboxes share the caption Show message dialog, one per event, and the first one
    // found is taken.
    const QList<QCheckBox*> dialogs = form.findChildren<QCheckBox*>();
    QCheckBox* firstDialog = nullptr;
    for (QCheckBox* box : dialogs)
        if (box->text() == QStringLiteral("Show message dialog")) {
            firstDialog = box;  // the first belongs to "Task started"
            break;
        }
    ASSERT_NE(firstDialog, nullptr);
    // This is the stored Dialog flag of the scheduled set's start event, and its opposite is then
    // set in the form.
    const bool was =
        AlertOf(GlobalSettings().TasksDefaults.Events, TAlertSet::Scheduled, TAlertEventKind::Start).Dialog;
    firstDialog->setChecked(!was);
    Named<QLineEdit>(&form, "soundFile0")->setText(QStringLiteral("Media/bell.wav"));
    // Index 1 writes the shown set into GlobalSettings before any accept and shows the manual set,
    // so the scheduled set must now hold the toggled flag and the sound file.
    Named<QComboBox>(&form, "alertSet")->setCurrentIndex(1);
    const TAlertChannels& scheduled =
        AlertOf(GlobalSettings().TasksDefaults.Events, TAlertSet::Scheduled, TAlertEventKind::Start);
    EXPECT_EQ(scheduled.Dialog, !was);
    EXPECT_EQ(scheduled.SoundFile, QStringLiteral("Media/bell.wav"));
    // The manual set is shown now.
    EXPECT_EQ(
        firstDialog->isChecked(),
        AlertOf(GlobalSettings().TasksDefaults.Events, TAlertSet::Manual, TAlertEventKind::Start).Dialog);
    EXPECT_EQ(
        Named<QLineEdit>(&form, "soundFile0")->text(),
        AlertOf(GlobalSettings().TasksDefaults.Events, TAlertSet::Manual, TAlertEventKind::Start).SoundFile);
    EXPECT_EQ(Named<QLineEdit>(&form, "soundFile0")->cursorPosition(), 0);  // the start of the name shows
}

TEST_F(PreferencesDialogTest, LanguageListShowsTheFlagsOfTheNamedLanguages) {
    // Empty language files are enough: the list is built from file names, shown capitalised
    // whatever their case.
    home.WriteFile(QStringLiteral("german.lng"), "");
    home.WriteFile(QStringLiteral("JAPANESE.lng"), "");
    home.WriteFile(QStringLiteral("klingon.lng"), "");
    TPrefsForm form(nullptr, TPrefsForm::pgLanguage);
    auto* list = Named<QListWidget>(&form, "languages");
    const auto row = [list](const QString& caption) -> QListWidgetItem* {
        const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    };
    // Each icon is rendered at 32 by 32 pixels so that single pixels can be sampled.
    const auto image = [](QListWidgetItem* item) { return item->icon().pixmap(32, 32).toImage(); };
    for (const char* caption : {"English (Default)", "German", "Japanese", "Klingon"})
        ASSERT_NE(row(QString::fromLatin1(caption)), nullptr) << caption;
    for (const char* caption : {"English (Default)", "German", "Japanese", "Klingon"})
        EXPECT_FALSE(row(QString::fromLatin1(caption))->icon().isNull()) << caption;
    // German: black over red over gold; Japanese: a red disc on white; the other language a plain picture.
    const QImage german = image(row(QStringLiteral("German")));
    // Heights 8, 16 and 23 fall in the top, middle and bottom thirds of the 32-pixel image, one
    // sample per band.
    EXPECT_LT(qGray(german.pixel(16, 8)), 40);
    EXPECT_GT(qRed(german.pixel(16, 16)), 180);
    EXPECT_LT(qGreen(german.pixel(16, 16)), 60);
    EXPECT_GT(qGreen(german.pixel(16, 23)), 150);
    const QImage japanese = image(row(QStringLiteral("Japanese")));
    // The centre must be red, and a point at x 3 near the left edge must be white.
    EXPECT_GT(qRed(japanese.pixel(16, 16)), 150);
    EXPECT_LT(qGreen(japanese.pixel(16, 16)), 60);
    EXPECT_GT(qGreen(japanese.pixel(3, 16)), 200);
    // The language without a flag gets a picture that differs from both the German flag and the
    // English default icon.
    EXPECT_NE(image(row(QStringLiteral("Klingon"))), german);
    EXPECT_NE(image(row(QStringLiteral("Klingon"))), image(row(QStringLiteral("English (Default)"))));
}

TEST_F(PreferencesDialogTest, EnglishDefaultEmptiesTheLanguageAndTheSameChoiceChangesNothing) {
    // The file name and the stored setting differ in case, yet the list selects Dutch for the
    // setting.
    home.WriteFile(QStringLiteral("DUTCH.lng"), "[Misc]\nstrError=Fout\n");
    GlobalSettings().Language = QStringLiteral("dutch.LNG");
    {
        TPrefsForm form(nullptr, TPrefsForm::pgLanguage);
        auto* list = Named<QListWidget>(&form, "languages");
        ASSERT_EQ(list->currentItem()->text(), QStringLiteral("Dutch"));
        // Accepting the same choice leaves the stored spelling dutch.LNG untouched.
        form.accept();
        form.Apply();
    }
    EXPECT_EQ(GlobalSettings().Language, QStringLiteral("dutch.LNG"));  // unchanged, not rewritten
    {
        TPrefsForm form(nullptr, TPrefsForm::pgLanguage);
        // Row 0 is English (Default); choosing it empties the setting and unloads the language
        // file.
        Named<QListWidget>(&form, "languages")->setCurrentRow(0);
        form.accept();
        form.Apply();
    }
    EXPECT_TRUE(GlobalSettings().Language.isEmpty());
    EXPECT_FALSE(LanguageFileLoaded());
}

TEST_F(PreferencesDialogTest, DependentControlsFollowTheirSwitches) {
    GlobalSettings().TasksDefaults.EmailTo = QStringLiteral("ops@example.org");
    TPrefsForm form(nullptr, TPrefsForm::pgStartup);
    auto* hotKeyUse = ByText<QCheckBox>(&form, "Show main window on Hot Key:");
    auto* hotKey = Named<QKeySequenceEdit>(&form, "hotKey");
    // The hot-key editor stays disabled until its checkbox is ticked.
    EXPECT_FALSE(hotKey->isEnabled());
    hotKeyUse->setChecked(true);
    EXPECT_TRUE(hotKey->isEnabled());
    hotKey->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_K));
    // Reset to 'None' clears the sequence.
    ByText<QPushButton>(&form, "Reset to 'None'")->click();
    EXPECT_TRUE(hotKey->keySequence().isEmpty());

    auto* pause = ByText<QCheckBox>(&form, "Delay scheduled Tasks when the system starts");
    // Unticking the delay disables its minutes, and the temp folder field stays disabled until the
    // custom folder radio is chosen.
    pause->setChecked(false);
    EXPECT_FALSE(Named<QSpinBox>(&form, "pauseMin")->isEnabled());
    EXPECT_FALSE(Named<QLineEdit>(&form, "tempFolder")->isEnabled());
    ByText<QRadioButton>(&form, "Custom temporary folder:")->setChecked(true);
    EXPECT_TRUE(Named<QLineEdit>(&form, "tempFolder")->isEnabled());

    auto* before = ByText<QCheckBox>(&form, "Run program before the Task starts:");
    EXPECT_FALSE(Named<QLineEdit>(&form, "runBeforeProgram")->isEnabled());
    before->setChecked(true);
    EXPECT_TRUE(Named<QLineEdit>(&form, "runBeforeProgram")->isEnabled());

    // Checking "Send email to" with a blank address takes the default recipient; a typed one stays.
    QList<QCheckBox*> sendBoxes;
    for (QCheckBox* box : form.findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("Send email to"))
            sendBoxes.append(box);
    ASSERT_EQ(sendBoxes.size(), 5);  // every event except file processing
    // Ticking the first box while its field is blank fills in the default recipient that was set
    // before the form opened.
    sendBoxes[0]->setChecked(true);
    EXPECT_EQ(Named<QLineEdit>(&form, "email0")->text(), QStringLiteral("ops@example.org"));
    Named<QLineEdit>(&form, "email3")->setText(QStringLiteral("boss@example.org"));
    // email3 already holds a typed address, so ticking the third box keeps it.
    sendBoxes[2]->setChecked(true);
    EXPECT_EQ(Named<QLineEdit>(&form, "email3")->text(), QStringLiteral("boss@example.org"));
}

TEST_F(PreferencesDialogTest, PageMinusOneOpensThePageLastClosedWithOk) {
    {
        TPrefsForm form(nullptr, TPrefsForm::pgLogDisplay);
        form.accept();
        form.Apply();
    }
    {
        TPrefsForm form(nullptr, TPrefsForm::pgEncryptors);
        form.reject();  // a cancelled dialog is not remembered
    }
    // -1 asks for the page remembered from the last dialog closed with OK and applied, here the
    // log display page.
    TPrefsForm form(nullptr, -1);
    EXPECT_EQ(form.CurrentPage(), TPrefsForm::pgLogDisplay);
}

// The colours a sample row is painted with: its own, else the view's.
QColor SampleText(QTreeWidget* sample, int row) {
    // Column 3 of the sample row gives the item's own colour when it sets one, otherwise the
    // view's palette colour.
    const QVariant own = sample->topLevelItem(row)->data(3, Qt::ForegroundRole);
    return own.isValid() ? own.value<QBrush>().color() : sample->palette().color(QPalette::Text);
}
QColor SampleBackground(QTreeWidget* sample, int row) {
    const QVariant own = sample->topLevelItem(row)->data(3, Qt::BackgroundRole);
    return own.isValid() ? own.value<QBrush>().color() : sample->palette().color(QPalette::Base);
}

// A dark palette built from the application's, with the base, window and text roles changed.
QPalette DarkPalette() {
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    return dark;
}

TEST_F(PreferencesDialogTest, LogSampleFollowsTheViewsColoursAsTheLogPanelDoes) {
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    TPrefsForm form(nullptr, TPrefsForm::pgLogDisplay);
    // The palette is set on the form, so the sample follows the form's palette rather than the
    // application's.
    form.setPalette(light);
    auto* sample = Named<QTreeWidget>(&form, "SampleList");
    // Row 1 of the sample shows processed files, and row 0 the summary.
    constexpr int kFiles = 1, kSummary = 0;
    // Light: the stored black text of processed files on the view's own white.
    EXPECT_EQ(SampleText(sample, kFiles), QColor(Qt::black));
    EXPECT_EQ(SampleBackground(sample, kFiles), QColor(Qt::white));

    // Dark, also when the theme changes while the dialog is open: the stored black gives way on the
    // dark background, and a row with its own stored pair keeps it.
    form.setPalette(DarkPalette());
    EXPECT_EQ(SampleBackground(sample, kFiles), QColor(0x24, 0x24, 0x24));
    // The files row has no stored background and takes the dark base. Its stored black text is
    // replaced by a colour that meets TLogModel's minimum contrast against that base.
    EXPECT_GE(TLogModel::Contrast(SampleText(sample, kFiles), SampleBackground(sample, kFiles)),
              TLogModel::kMinContrast);
    // The summary row stores its own text and background colours and keeps both on the dark
    // palette.
    EXPECT_EQ(SampleText(sample, kSummary), QColor(Qt::black));
    EXPECT_EQ(SampleBackground(sample, kSummary), QColor(204, 204, 230));

    // The FTP rows tell a reply from a command as the log does: by its mark.
    EXPECT_EQ(SampleText(sample, 5), QColor(191, 191, 191));
    EXPECT_EQ(SampleText(sample, 6), QColor(127, 127, 127));
}

TEST_F(PreferencesDialogTest, AMissingLogFontIsShownAsTheSystemFontAndStaysStored) {
    const QString missing = QStringLiteral("Tarnovex No Such Family");
    ASSERT_FALSE(QFontDatabase::hasFamily(missing));
    GlobalSettings().LogDisplay.LogFontName = missing;
    GlobalSettings().LogDisplay.LogFontSize = 11;
    // The form shows the general system family in place of a missing one.
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    {
        TPrefsForm form(nullptr, TPrefsForm::pgLogDisplay);
        // The sample uses the system family at the stored size of 11, and the label names both
        // families.
        const QFont shown = Named<QTreeWidget>(&form, "SampleList")->font();
        EXPECT_EQ(shown.family(), general);
        EXPECT_EQ(shown.pointSize(), 11);
        EXPECT_EQ(Named<QLabel>(&form, "fontName")->text(),
                  general + QStringLiteral(" (") + missing + QStringLiteral(" is not installed)"));
        form.accept();
        form.Apply();
    }
    // Apply keeps the missing family stored; only the display falls back.
    EXPECT_EQ(GlobalSettings().LogDisplay.LogFontName, missing);
    EXPECT_EQ(GlobalSettings().LogDisplay.LogFontSize, 11);

    // An installed family is used as it is; an empty name stands for "Tahoma", not installed here.
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    // DejaVu Sans Mono is used when installed, otherwise the last family in the list.
    const QString installed = families.contains(QStringLiteral("DejaVu Sans Mono"))
                                  ? QStringLiteral("DejaVu Sans Mono")
                                  : families.last();
    GlobalSettings().LogDisplay.LogFontName = installed;
    TPrefsForm form(nullptr, TPrefsForm::pgLogDisplay);
    EXPECT_EQ(Named<QTreeWidget>(&form, "SampleList")->font().family(), installed);
    EXPECT_EQ(Named<QLabel>(&form, "fontName")->text(), installed);
    // With an empty name and size 0, LogDisplayFont gives Tahoma where it is installed, else the
    // general system font.
    EXPECT_EQ(LogDisplayFont(QString(), 0).family(),
              QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma") : general);
}

TEST_F(PreferencesDialogTest, TaskDefaultPanelsOfferOnlyWhatCanBeUsed) {
    {
        // No password yet: nothing to confirm, the change can be made at once.
        TPrefsForm form(nullptr, TPrefsForm::pgTaskDefaults);
        // With no password stored, the current-password field is disabled and the change box is
        // enabled.
        EXPECT_FALSE(Named<QLineEdit>(&form, "currentPassword")->isEnabled());
        EXPECT_TRUE(Named<QCheckBox>(&form, "changePassword")->isEnabled());
        // This system has no hardware profiles: a note instead of an empty list.
        EXPECT_TRUE(Named<QListWidget>(&form, "hardwareProfiles")->isHidden());
        EXPECT_FALSE(Named<QLabel>(&form, "NoHardwareProfilesLabel")->isHidden());
        // The priority recommended is the one a fresh store starts with.
        QAbstractButton* recommended = nullptr;
        // Exactly one radio caption ends in (recommended), and that radio is checked in a store
        // with default settings.
        for (QRadioButton* radio : form.findChildren<QRadioButton*>())
            if (radio->text().endsWith(QStringLiteral("(recommended)"))) {
                EXPECT_EQ(recommended, nullptr) << "two recommendations";
                recommended = radio;
            }
        ASSERT_NE(recommended, nullptr);
        EXPECT_TRUE(recommended->isChecked());
    }
    // A stored password and a source offering two profiles; TearDown restores the source.
    GlobalSettings().TasksDefaults.Password = QStringLiteral("pw");
    GlobalSettings().TasksDefaults.HardwareSkipList = QStringLiteral("Undocked");
    TPrefsForm::HardwareProfilesSource = [] {
        return QStringList{QStringLiteral("Docked"), QStringLiteral("Undocked")};
    };
    TPrefsForm form(nullptr, TPrefsForm::pgTaskDefaults);
    auto* current = Named<QLineEdit>(&form, "currentPassword");
    EXPECT_TRUE(current->isEnabled());
    // The change box stays disabled until the typed current password matches the stored pw.
    EXPECT_FALSE(Named<QCheckBox>(&form, "changePassword")->isEnabled());
    current->setText(QStringLiteral("pw"));
    EXPECT_TRUE(Named<QCheckBox>(&form, "changePassword")->isEnabled());

    auto* profiles = Named<QListWidget>(&form, "hardwareProfiles");
    EXPECT_FALSE(profiles->isHidden());
    EXPECT_TRUE(Named<QLabel>(&form, "NoHardwareProfilesLabel")->isHidden());
    ASSERT_EQ(profiles->count(), 2);
    // Undocked, which is in the stored skip list, shows checked; ticking Docked makes the saved
    // list name both, in list order.
    EXPECT_EQ(profiles->item(1)->checkState(), Qt::Checked);
    profiles->item(0)->setCheckState(Qt::Checked);
    form.accept();
    form.Apply();
    EXPECT_EQ(GlobalSettings().TasksDefaults.HardwareSkipList, QStringLiteral("Docked,Undocked"));
}

TEST(HotKeyConversion, StoredCodesRoundTripAndUnknownKeysGiveNone) {
    // Shift+F5 is stored as 0x74 with the shift flag OR-ed in, and converting back gives the same
    // sequence.
    const QKeySequence f5(Qt::SHIFT | Qt::Key_F5);
    EXPECT_EQ(HotKeyFromSequence(f5), quint16(0x74 | kHotKeyShift));
    EXPECT_EQ(SequenceFromHotKey(HotKeyFromSequence(f5)), f5);
    // An empty sequence and a key with no stored code both give 0, and 0 converts back to an empty
    // sequence.
    EXPECT_EQ(HotKeyFromSequence(QKeySequence()), 0);
    EXPECT_EQ(HotKeyFromSequence(QKeySequence(Qt::Key_Eacute)), 0);
    EXPECT_TRUE(SequenceFromHotKey(0).isEmpty());
}

}  // namespace
