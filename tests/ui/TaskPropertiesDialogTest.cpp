/*
 * Tests for the task properties dialog that drive it through its child widgets, found by object
 * name, and then check what reaches the task. A fake prompt object records every message the
 * dialog shows and answers its questions from a queue, so each test can assert the exact wording
 * and the order of questions. The fixture loads the shared external compressor and encryptor lists
 * under their mutex before each test and clears them afterwards. Tests that use the modal entry
 * points, and tests that open nested editors, queue a zero-delay timer callback first. That
 * callback runs inside the modal loop and finds the dialog as the active modal widget. Other tests
 * build and show the form directly through Open, click OK and read result() or call ApplyTo.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <mutex>

#include "PropertiesDialogDriver.h"
#include "UiFixtures.h"
#include "packing/PackerSettings.h"
#include "ui/TaskPropertiesDialog.h"

namespace {

using namespace PropertiesDriver;

// Answers the dialog's questions from a queue (Yes/No/Cancel) and records every message.
class TFakePropertiesPrompts : public TPropertiesPrompts {
public:
    // Each question is stored as "caption | text", so tests can compare the whole message, and the
    // answer comes from the front of the queue. An empty queue yields Cancel, which keeps the
    // dialog open (see YesOrCancelKeepsTheDialogOpen). A test that forgets to queue answers
    // therefore sees the dialog stay visible rather than accept.
    TAnswer AskCorrect(const QString& caption, const QString& text) override {
        asked.append(caption + QStringLiteral(" | ") + text);
        if (answers.empty())
            return TAnswer::Cancel;
        // Answers are used first-in first-out, one per question. Answers left over after a click
        // stay queued for the next click.
        const TAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Every confirmation gets the same fixed answer until a test changes confirmAnswer, so one
    // flag controls a whole sequence of removals.
    bool Confirm(const QString& caption, const QString& text) override {
        confirmed.append(caption + QStringLiteral(" | ") + text);
        return confirmAnswer;
    }
    // Errors only need recording. The dialog decides by itself what follows, such as switching
    // page or staying open.
    void Error(const QString& caption, const QString& text) override {
        errors.append(caption + QStringLiteral(" | ") + text);
    }
    void Information(const QString& caption, const QString& text) override {
        informed.append(caption + QStringLiteral(" | ") + text);
    }

    std::deque<TAnswer> answers;
    // Defaults to true so removals go ahead unless a test declines them on purpose.
    bool confirmAnswer = true;
    // Each entry has the form "caption | text". The lists only grow until a test clears them, so
    // counts are cumulative within a test.
    QStringList asked, confirmed, errors, informed;
};

// Uses a real mouse click on the Ok button of the box named "buttons", so the dialog's normal
// accept path, including every validation question, runs just as it does for a user.
void ClickOk(QWidget* form) {
    auto* buttons = Child<QDialogButtonBox>(form, "buttons");
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Each test gets fresh main data and a fresh fake prompt object. The external packer lists, which
// are shared state, are loaded for the duration of the test only.
class TaskPropertiesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The compressor and encryptor lists are global, so loading them happens under
        // PackerSettingsMutex. The lock is released when SetUp returns.
        std::lock_guard lock(PackerSettingsMutex());
        ExternalCompressors().Load();
        ExternalEncryptors().Load();
    }
    void TearDown() override {
        {
            std::lock_guard lock(PackerSettingsMutex());
            ExternalCompressors().Clear();
            ExternalEncryptors().Clear();
        }
        UiTest::TearDown();
    }

    // Tests rely on this task having one source under /home/u/docs, a local destination and one
    // include filter. Other tests depend on those values: the nested-path errors, the row checks
    // and the filter count of 2 after adding a preset.
    std::unique_ptr<TTask> CompleteTask() { return CompleteTestTask(); }

    // Shows the form without a modal loop, so the caller can type into it, click OK and check
    // result() directly. The form receives the fixture's data and prompts, which outlive every
    // form created in a test body.
    std::unique_ptr<TTaskPropertiesForm> Open(TTask& task) {
        auto form = std::make_unique<TTaskPropertiesForm>(task, data, prompts);
        form->show();
        return form;
    }

    // Passed to every form and entry point. Tests fill its Groups to populate the group choice.
    TMainData data;
    TFakePropertiesPrompts prompts;
};

// Converts UTF-8 literals so they can be compared with the recorded QString messages.
QString Msg(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

TEST_F(TaskPropertiesTest, NewTaskEnteredByKeyboardIsStoredValueForValue) {
    // The new task is created for group "Office", but choosing entry 2 of the group list must
    // store "Home". This proves the combo choice, not the creation argument, is what gets saved.
    data.Groups = {QStringLiteral("Office"), QStringLiteral("Home")};
    TTask* created = nullptr;
    // NewTaskWithProperties blocks in a modal loop. A zero-delay timer queued before the call runs
    // inside that loop, so the active modal widget is the new form.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TTaskPropertiesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
        Type(form, "name", QStringLiteral("Photos"));
        Choose(Child<QComboBox>(form, "group"), 2);
        // Entry 2 of the action list is expected to be stored as taMove, and entry 1 of the
        // destination type as dkFtp.
        Choose(Child<QComboBox>(form, "action"), 2);
        Type(form, "authUser", QStringLiteral("alice"));
        Type(form, "sourceFolder", QStringLiteral("/home/alice/photos"));
        Child<QCheckBox>(form, "includeSubfolders")->setChecked(false);
        Choose(Child<QComboBox>(form, "destType"), 1);
        Type(form, "ftpAddress", QStringLiteral("ftp.example.org"));
        Type(form, "ftpFolder", QStringLiteral("/pics"));
        Child<QSpinBox>(form, "ftpPort")->setValue(2121);
        Type(form, "ftpLogin", QStringLiteral("bob"));
        Type(form, "ftpPassword", QStringLiteral("secret"));
        // Entry 2 of the security list is expected to be stored as the text "SFTP".
        Child<QComboBox>(form, "ftpSecurity")->setCurrentIndex(2);
        Child<QCheckBox>(form, "ftpAcceptSelfSigned")->setChecked(true);
        // Proxy and time-out are set in their own dialog.
        QTimer::singleShot(0, [] {
            // This inner callback is queued before the click on ftpAdvanced. It therefore runs
            // inside the advanced dialog's own modal loop, where that dialog is the active modal
            // widget.
            QWidget* advanced = QApplication::activeModalWidget();
            ASSERT_NE(advanced, nullptr);
            // Checking the object name makes sure the callback types into the advanced dialog and
            // not into the properties form behind it.
            ASSERT_EQ(advanced->objectName(), QStringLiteral("TaskFTPAdvForm"));
            Click(advanced, "ftpProxyUse");
            Type(advanced, "ftpProxyAddress", QStringLiteral("proxy.lan"));
            Child<QSpinBox>(advanced, "ftpTimeOut")->setValue(15);
            QTest::keyClick(advanced, Qt::Key_Enter);
        });
        // The click returns only after the Enter in the inner callback has accepted the advanced
        // dialog, so proxy and time-out are already in the form when the test moves on.
        Click(form, "ftpAdvanced");
        form->SetCurrentPage(TTaskPropertiesForm::pgCompression);
        Child<QCheckBox>(form, "compressUse")->setChecked(true);
        Child<QSpinBox>(form, "compressLevel")->setValue(3);
        Type(form, "compressPassword", QStringLiteral("zip!"));
        Type(form, "compressPassword2", QStringLiteral("zip!"));
        Child<QCheckBox>(form, "optCompare")->setChecked(true);
        Child<QComboBox>(form, "versionsKind")->setCurrentIndex(1);
        // Enter accepts the form. Source, destination and the automatically added filter are all
        // present, so no correction question is asked.
        QTest::keyClick(form, Qt::Key_Enter);
    });
    created = NewTaskWithProperties(nullptr, data, QStringLiteral("Office"), &prompts);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join(QStringLiteral("\n")).toStdString();
    // The edit lock taken while the new task's dialog was open must be released once the call
    // returns.
    EXPECT_FALSE(created->EditLock);
    const QString id = created->ID;
    // Saving and then loading into a separate TMainData proves that each value below went through
    // persistence, not only through the in-memory task.
    data.SaveAll();

    TMainData loaded;
    loaded.LoadAll();
    const TTask* task = loaded.FindTask(id);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Name, QStringLiteral("Photos"));
    EXPECT_EQ(task->BelongToGroup, QStringLiteral("Home"));
    EXPECT_EQ(task->TaskAction, TTaskAction::taMove);
    EXPECT_EQ(task->AuthUser, QStringLiteral("alice"));
    ASSERT_EQ(task->SourceFolderCount(), 1);
    EXPECT_EQ(task->SourceFolders[0].Folder, QStringLiteral("/home/alice/photos"));
    EXPECT_FALSE(task->SourceFolders[0].IncludeSubfolders);
    EXPECT_EQ(task->DestType, TDestKind::dkFtp);
    EXPECT_EQ(task->DestFTP_Address, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(task->DestFTP_Folder, QStringLiteral("/pics"));
    EXPECT_EQ(task->DestFTP_Port, 2121);
    EXPECT_EQ(task->DestFTP_Login, QStringLiteral("bob"));
    EXPECT_EQ(task->DestFTP_Password, QStringLiteral("secret"));
    EXPECT_EQ(task->DestFTP_Security, QStringLiteral("SFTP"));
    EXPECT_TRUE(task->DestFTP_AcceptSelfSigned);
    EXPECT_TRUE(task->DestFTP_ProxyUse);
    EXPECT_EQ(task->DestFTP_ProxyAddress, QStringLiteral("proxy.lan"));
    EXPECT_EQ(task->DestFTP_TimeOut, 15);
    // The test never sets the reconnect retries, so this checks the value a newly created task
    // carries.
    EXPECT_EQ(task->DestFTP_ReconnectRetries, 1000);
    EXPECT_TRUE(task->CompressUse);
    // Neither the compressor type nor the archive name was entered. The name is derived from the
    // task name "Photos" plus the builtin zip extension.
    EXPECT_EQ(task->CompressType, QStringLiteral("BUILTIN"));
    EXPECT_EQ(task->CompressFilename, QStringLiteral("Photos.zip"));
    EXPECT_EQ(task->CompressPassword, QStringLiteral("zip!"));
    EXPECT_EQ(task->CompressLevel, 3);
    EXPECT_TRUE(task->BackupCompareAfterCopy);
    EXPECT_EQ(task->VersionsKeepType, TVersionsKeepKind::vkSameFolder);
    // The test added no filter, yet the new task holds one enabled include filter for "*.*".
    ASSERT_EQ(task->Filters.size(), 1u);
    EXPECT_TRUE(task->Filters[0].Enabled);
    EXPECT_EQ(task->Filters[0].FilterType, TFilterType::fitInclude);
    EXPECT_EQ(task->Filters[0].fnWildcard, QStringLiteral("*.*"));
    // Also compares every persisted field of the reloaded task with the task returned in memory,
    // so nothing is lost or changed by saving.
    EXPECT_TRUE(SamePersistedValues(*task, *created));
}

TEST_F(TaskPropertiesTest, CancelLeavesTheTaskAsItWas) {
    auto task = CompleteTask();
    // A copy taken before editing, compared at the end to prove that rejected edits never reach
    // the task.
    const TTask before = *task;
    {
        auto form = Open(*task);
        Type(form.get(), "name", QStringLiteral("Changed"));
        // The first entry of the preset menu has a submenu. Triggering its first preset adds a
        // filter, taking the list from the task's one filter to two, an edit that would change the
        // task if accepted.
        auto* menu = Child<QMenu>(form.get(), "presetMenu");
        QList<QAction*> actions = menu->actions().first()->menu()->actions();
        ASSERT_FALSE(actions.isEmpty());
        actions.first()->trigger();
        EXPECT_EQ(Child<QListWidget>(form.get(), "filterList")->count(), 2);
        // Escape rejects the dialog. The renamed task and the added filter must both be discarded.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
    EXPECT_TRUE(SamePersistedValues(*task, before));

    // The same through the entry point the window calls; the edit lock is held only while it is open.
    bool lockedWhileOpen = false;
    // The callback reads EditLock while the modal dialog is open, proving that the lock is set for
    // the dialog's lifetime. The lock is cleared again after the call, as the checks below
    // require.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TTaskPropertiesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        lockedWhileOpen = task->EditLock;
        Type(form, "destLocal", QStringLiteral("/elsewhere"));
        QTest::keyClick(form, Qt::Key_Escape);
    });
    TFakePrompts passwords;
    // A cancelled edit makes the entry point return false and leaves every persisted field
    // unchanged.
    EXPECT_FALSE(EditTaskProperties(nullptr, *task, data, &prompts, &passwords));
    EXPECT_TRUE(lockedWhileOpen);
    EXPECT_FALSE(task->EditLock);
    EXPECT_TRUE(SamePersistedValues(*task, before));
}

TEST_F(TaskPropertiesTest, OkWritesTheEditsAndRemembersThePage) {
    auto task = CompleteTask();
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TTaskPropertiesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // The page shown at OK is remembered, so the next dialog can open on it.
        form->SetCurrentPage(TTaskPropertiesForm::pgDestination);
        Type(form, "destLocal", QStringLiteral("/mnt/other"));
        ClickOk(form);
    });
    TFakePrompts passwords;
    EXPECT_TRUE(EditTaskProperties(nullptr, *task, data, &prompts, &passwords));
    EXPECT_EQ(task->DestLocal, QStringLiteral("/mnt/other"));
    // DestinationFolder(-1) returns the stored local path with a trailing separator appended:
    // "/mnt/other" becomes "/mnt/other/".
    EXPECT_EQ(task->DestinationFolder(-1), QStringLiteral("/mnt/other/"));
    EXPECT_EQ(RememberedPropertiesPage(), TTaskPropertiesForm::pgDestination);
    // The remembered page outlives the test, so it is set back to page 0 to keep later tests from
    // opening on the destination page.
    SetRememberedPropertiesPage(0);
}

TEST_F(TaskPropertiesTest, RunningOrProtectedTaskIsNotOpened) {
    auto task = CompleteTask();
    // A running task is refused before any dialog opens: one error, and no edit lock left behind.
    task->IsRunning = true;
    TFakePrompts passwords;
    EXPECT_FALSE(EditTaskProperties(nullptr, *task, data, &prompts, &passwords));
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors[0],
              Msg("Error | You can't modify properties of the running task. Please wait while "
                  "task's work finished and then try again."));
    EXPECT_FALSE(task->EditLock);

    task->IsRunning = false;
    // The task uses its own protection password, "right", while the fake password prompt answers
    // "wrong". The dialog must not open, and the password is asked exactly once.
    task->Protection_UseDefault = false;
    task->Protection_Password = QStringLiteral("right");
    passwords.password = QStringLiteral("wrong");
    EXPECT_FALSE(EditTaskProperties(nullptr, *task, data, &prompts, &passwords));
    EXPECT_EQ(passwords.passwordQuestions, 1);
    EXPECT_FALSE(task->EditLock);
}

TEST_F(TaskPropertiesTest, MissingSourceDestinationAndFiltersAreQuestionedInOrder) {
    // A default TTask has no source, no destination and no filter, so all three correction
    // questions fire.
    TTask task;  // no source, no destination, no filter
    auto form = Open(task);
    // Answering No means "accept without correcting". After three No answers the checks run out
    // and the dialog accepts, in the order source, destination, filters.
    prompts.answers = {TPropertiesPrompts::TAnswer::No, TPropertiesPrompts::TAnswer::No,
                       TPropertiesPrompts::TAnswer::No};
    ClickOk(form.get());
    ASSERT_EQ(prompts.asked.size(), 3);
    EXPECT_EQ(prompts.asked[0],
              Msg("Warning! | No Source folders configured for the Task - nothing will be copied. "
                  "Do you want to correct this setting?"));
    EXPECT_EQ(prompts.asked[1], Msg("Warning! | No Destination folder configured for the Task. Do you want "
                                    "to correct this setting?"));
    EXPECT_EQ(
        prompts.asked[2],
        Msg("Warning! | No enabling File Filters configured for the Task - nothing will be copied. Please "
            "add "
            "at least one filter of the type 'Include files matching the wildcard \"*.*\"'. Do you want to "
            "correct the File Filter settings?"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(TaskPropertiesTest, YesOrCancelKeepsTheDialogOpen) {
    TTask task;
    auto form = Open(task);
    // Cancel on the first question stops the OK at once: the dialog stays open and the later
    // questions are never asked.
    prompts.answers = {TPropertiesPrompts::TAnswer::Cancel};
    ClickOk(form.get());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(prompts.asked.size(), 1);

    // No passes the source question, and Yes on the destination question keeps the dialog open on
    // the Destination page. That gives 1 + 2 = 3 questions in total.
    prompts.answers = {TPropertiesPrompts::TAnswer::No, TPropertiesPrompts::TAnswer::Yes};
    ClickOk(form.get());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgDestination);
    EXPECT_EQ(prompts.asked.size(), 3);

    // A disabled include filter does not count.
    auto disabled = MakeIncludeAllFilter();
    // CompleteTask supplies a source and a destination, so only the filter question can fire, and
    // a disabled include filter does not satisfy it.
    disabled.Enabled = false;
    auto task2 = CompleteTask();
    task2->Filters = {disabled};
    auto form2 = Open(*task2);
    // Clears the earlier questions so the count covers this second form only.
    prompts.asked.clear();
    // Yes on the filter question leaves the dialog open and switches it to the Filters page.
    prompts.answers = {TPropertiesPrompts::TAnswer::Yes};
    ClickOk(form2.get());
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].contains(QStringLiteral("No enabling File Filters")));
    EXPECT_EQ(form2->CurrentPage(), TTaskPropertiesForm::pgFilters);
}

TEST_F(TaskPropertiesTest, EncryptorChoiceOffersAesFirstAndNamesTheWeakOnesButKeepsAStoredChoice) {
    auto task = CompleteTask();
    // A stored weak choice must stay selected even though AES is offered first.
    task->CryptType = QStringLiteral("RC4 (128 Bit)");
    auto form = Open(*task);
    auto* choice = Child<QComboBox>(form.get(), "cryptType");
    EXPECT_EQ(choice->itemText(0), QStringLiteral("AES (256 Bit)"));
    // The stored RC4 entry is displayed with a suffix warning that it is weak.
    EXPECT_EQ(choice->currentText(), QStringLiteral("RC4 (128 Bit) - weak, only for reading old backups"));
    // OK stores the name, not the caption.
    ClickOk(form.get());
    // After OK the stored value is the bare encryptor name, without the display suffix.
    EXPECT_EQ(task->CryptType, QStringLiteral("RC4 (128 Bit)"));
}

TEST_F(TaskPropertiesTest, PasswordMismatchesKeepTheDialogOnTheirPage) {
    auto task = CompleteTask();
    task->CompressUse = true;
    task->CompressFilename = QStringLiteral("Daily.zip");
    auto form = Open(*task);
    // Mismatched archive passwords are typed, and the dialog is left on General so the test can
    // see it jump to the Compression page on OK.
    Type(form.get(), "compressPassword", QStringLiteral("one"));
    Type(form.get(), "compressPassword2", QStringLiteral("two"));
    form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors[0],
              Msg("Error | The two archive passwords entries do not match. Please reenter passwords."));
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgCompression);
    EXPECT_TRUE(form->isVisible());

    Type(form.get(), "compressPassword2", QStringLiteral("one"));
    // With the archive passwords now matching, the encryption check is reached: a mismatch there
    // jumps to the Encryption page.
    Child<QCheckBox>(form.get(), "cryptUse")->setChecked(true);
    Type(form.get(), "cryptPassword", QStringLiteral("a"));
    Type(form.get(), "cryptPassword2", QStringLiteral("b"));
    form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 2);
    EXPECT_EQ(prompts.errors[1],
              Msg("Error | The two encryption passwords entries do not match. Please reenter passwords."));
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgEncryption);

    // Two empty entries match each other, but while encryption is on an empty password is an error
    // of its own.
    Type(form.get(), "cryptPassword", QString());
    Type(form.get(), "cryptPassword2", QString());
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 3);
    EXPECT_EQ(prompts.errors[2],
              Msg("Error | The encryption password is not specified. Please enter password."));
    EXPECT_TRUE(form->isVisible());

    // A synchronising task never packs, so its password entries are not checked.
    Choose(Child<QComboBox>(form.get(), "action"), 1);
    ClickOk(form.get());
    EXPECT_EQ(prompts.errors.size(), 3);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(TaskPropertiesTest, EntriesARunWouldRefuseAreNotStored) {
    auto task = CompleteTask();
    auto form = Open(*task);
    // This destination lies inside the task's source /home/u/docs, so OK is refused and the dialog
    // jumps to the Destination page.
    Type(form.get(), "destLocal", QStringLiteral("/home/u/docs/backup"));
    form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors[0], Msg("Error | Destination folder can't be placed under Source folder path!"));
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgDestination);
    // A synchronised source inside the destination loops as well.
    Type(form.get(), "destLocal", QStringLiteral("/home/u"));
    Choose(Child<QComboBox>(form.get(), "action"), 1);
    form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 2);
    EXPECT_EQ(prompts.errors[1], Msg("Error | Source folder can't be placed under Destination folder path!"));
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgDestination);
    // Switching back to action entry 0 and to a sibling path clears both path errors, so the later
    // checks are reached.
    Choose(Child<QComboBox>(form.get(), "action"), 0);
    Type(form.get(), "destLocal", QStringLiteral("/home/u/docs2"));

    Child<QCheckBox>(form.get(), "compressUse")->setChecked(true);
    // A name of three spaces is refused, and the error quotes it exactly as typed, spaces
    // included.
    Child<QLineEdit>(form.get(), "compressFilename")->setText(QStringLiteral("   "));
    form->SetCurrentPage(TTaskPropertiesForm::pgSource);
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 3);
    EXPECT_EQ(prompts.errors[2], Msg("Error | Invalid archive file name \"   \"!"));
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgCompression);
    // Compression is switched off again so the archive name no longer blocks the FTP check.
    Child<QCheckBox>(form.get(), "compressUse")->setChecked(false);

    Choose(Child<QComboBox>(form.get(), "destType"), 1);
    // An empty FTP address produces a question, not an error. Yes keeps the dialog open, and the
    // address is then filled in so the filter check can be reached.
    prompts.answers = {TPropertiesPrompts::TAnswer::Yes};
    ClickOk(form.get());
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0], Msg("Warning! | No FTP server address configured for the Task. Do you want "
                                    "to correct this setting?"));
    Type(form.get(), "ftpAddress", QStringLiteral("ftp.example.org"));

    TTaskFilterItem bad = MakeIncludeAllFilter();
    // The entry contains an unclosed "[". The error is expected to quote only the part "[bad", not
    // the whole entry.
    bad.fnWildcard = QStringLiteral("*.txt [bad");
    // Queued before the click on filterAdd, so the callback fills in the filter editor that the
    // click opens.
    QTimer::singleShot(0, [&] {
        auto* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        Type(editor, "filterWildcard", bad.fnWildcard);
        QTest::keyClick(editor, Qt::Key_Enter);
    });
    Click(form.get(), "filterAdd");
    form->SetCurrentPage(TTaskPropertiesForm::pgSource);
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 4);
    EXPECT_TRUE(prompts.errors[3].contains(QStringLiteral("\"[bad\""))) << prompts.errors[3].toStdString();
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgFilters);
    EXPECT_TRUE(form->isVisible());
}

// Paths compare exactly, one inside the other: another letter case, a path that merely contains the
// source's and a sibling that starts like it lie elsewhere.
TEST_F(TaskPropertiesTest, DestinationsThatOnlyLookLikeTheSourceAreStored) {
    // Each path gets a fresh task and form, so one acceptance cannot affect the next. The shared
    // prompt object gathers errors from all three runs, and the final check requires none at all.
    for (const char* elsewhere : {"/HOME/u/docs/backup", "/backup/home/u/docs", "/home/u/docs2"}) {
        auto task = CompleteTask();
        auto form = Open(*task);
        Type(form.get(), "destLocal", QString::fromLatin1(elsewhere));
        ClickOk(form.get());
        EXPECT_EQ(form->result(), QDialog::Accepted) << elsewhere;
    }
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(TaskPropertiesTest, SynchronizationNeedsOneLocalSource) {
    auto task = CompleteTask();
    TSourceFolder second;
    second.Folder = QStringLiteral("/home/u/music");
    // Adds a second source so the task has two rows, which synchronisation does not allow.
    task->SourceFolders.push_back(second);
    auto form = Open(*task);
    auto* action = Child<QComboBox>(form.get(), "action");
    EXPECT_EQ(Child<QTreeWidget>(form.get(), "sourceList")->topLevelItemCount(), 2);
    // Choosing synchronisation with two sources is refused with an error, and the action choice
    // falls back to entry 0.
    Choose(action, 1);
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors[0],
              Msg("Error | Synchronization is possible only with single source folder. Please "
                  "remove unnecessary folders from the list."));
    EXPECT_EQ(action->currentIndex(), 0);

    // Two rows cannot collapse; after removing one they can, and Move stays chosen.
    Click(form.get(), "toggleView");
    ASSERT_EQ(prompts.errors.size(), 2);
    EXPECT_TRUE(prompts.errors[1].contains(QStringLiteral("You can't collapse multiple folders list")));
    auto* list = Child<QTreeWidget>(form.get(), "sourceList");
    // Removing the first row leaves only /home/u/music. Move (entry 2) is then accepted, and the
    // view can collapse into the single folder field.
    list->setCurrentItem(list->topLevelItem(0));
    Click(form.get(), "sourceRemove");
    Choose(action, 2);
    EXPECT_EQ(action->currentIndex(), 2);
    Click(form.get(), "toggleView");
    EXPECT_EQ(Child<QLineEdit>(form.get(), "sourceFolder")->text(), QStringLiteral("/home/u/music"));

    // With an FTP destination, synchronisation is refused and the action falls back to entry 0.
    Choose(Child<QComboBox>(form.get(), "destType"), 1);
    Choose(action, 1);
    EXPECT_EQ(prompts.errors.last(),
              Msg("Error | Synchronization is possible only with local or LAN destination folder."));
    EXPECT_EQ(action->currentIndex(), 0);

    // With a local destination, synchronisation is accepted and the packing options are disabled:
    // compression, encryption and the archive-bit option.
    Choose(Child<QComboBox>(form.get(), "destType"), 0);
    Choose(action, 1);
    EXPECT_EQ(action->currentIndex(), 1);
    EXPECT_FALSE(Child<QCheckBox>(form.get(), "compressUse")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(form.get(), "cryptUse")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(form.get(), "optClearArchiveBit")->isEnabled());
    // Changing the destination to FTP while synchronising gives an information message, not an
    // error, and the destination type falls back to entry 0.
    Choose(Child<QComboBox>(form.get(), "destType"), 1);
    ASSERT_EQ(prompts.informed.size(), 1);
    EXPECT_EQ(prompts.informed[0],
              Msg("Information | Synchronization is possible only with local or LAN destination folder."));
    EXPECT_EQ(Child<QComboBox>(form.get(), "destType")->currentIndex(), 0);

    // The multiple view cannot open while synchronising.
    Click(form.get(), "toggleView");
    EXPECT_TRUE(prompts.errors.last().contains(QStringLiteral("only with single source folder")));
    EXPECT_EQ(Child<QLineEdit>(form.get(), "sourceFolder")->text(), QStringLiteral("/home/u/music"));
}

TEST_F(TaskPropertiesTest, MultipleViewEditsTheRowsAndOkStoresThem) {
    auto task = CompleteTask();
    auto form = Open(*task);
    // Switching to the multiple view turns the task's one source into a row, with "Yes" in column
    // 1 for subfolders. The single folder field is emptied so it can be used to enter new rows.
    Click(form.get(), "toggleView");
    auto* list = Child<QTreeWidget>(form.get(), "sourceList");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Yes"));
    EXPECT_TRUE(Child<QLineEdit>(form.get(), "sourceFolder")->text().isEmpty());
    Type(form.get(), "sourceFolder", QStringLiteral("/srv/a"));
    Child<QCheckBox>(form.get(), "includeSubfolders")->setChecked(false);
    // Add appends a row built from the folder field and the subfolder box, so the new row shows
    // "No".
    Click(form.get(), "sourceAdd");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("No"));
    list->setCurrentItem(list->topLevelItem(1));
    Type(form.get(), "sourceFolder", QStringLiteral("/srv/b"));
    // Edit overwrites the selected row, row 1, with the current folder field. The subfolder flag
    // stays unchecked.
    Click(form.get(), "sourceEdit");
    ClickOk(form.get());
    ASSERT_EQ(form->result(), QDialog::Accepted);
    // ApplyTo copies the form's values into the task: the original first row and the edited second
    // row.
    form->ApplyTo(*task);
    ASSERT_EQ(task->SourceFolderCount(), 2);
    EXPECT_EQ(task->SourceFolders[0].Folder, QStringLiteral("/home/u/docs"));
    EXPECT_EQ(task->SourceFolders[1].Folder, QStringLiteral("/srv/b"));
    EXPECT_FALSE(task->SourceFolders[1].IncludeSubfolders);
}

TEST_F(TaskPropertiesTest, ArchiveNameFollowsTheCompressor) {
    // The part after the last dot is replaced by the compressor's extension: "Backup v1.2" becomes
    // "Backup v1" plus ".zip". The extension for "RAR" is expected as "rar".
    EXPECT_EQ(TTaskPropertiesForm::ArchiveNameFor(QStringLiteral("Backup v1.2"), QStringLiteral("zip")),
              QStringLiteral("Backup v1.zip"));
    EXPECT_EQ(TTaskPropertiesForm::CompressorExtensionOf(QStringLiteral("RAR")), QStringLiteral("rar"));

    auto task = CompleteTask();
    task->CompressUse = true;
    task->CompressFilename = QStringLiteral("Daily.zip");
    auto form = Open(*task);
    auto* type = Child<QComboBox>(form.get(), "compressType");
    auto* filename = Child<QLineEdit>(form.get(), "compressFilename");
    // Selecting RAR by its item data renames "Daily.zip" to "Daily.rar" and disables the archive
    // encryption choice. Going back to entry 0 restores "Daily.zip".
    type->setCurrentIndex(type->findData(QStringLiteral("RAR")));
    EXPECT_EQ(filename->text(), QStringLiteral("Daily.rar"));
    EXPECT_FALSE(Child<QComboBox>(form.get(), "compressEncryption")->isEnabled());
    type->setCurrentIndex(0);
    EXPECT_EQ(filename->text(), QStringLiteral("Daily.zip"));

    // Extensions compare case-sensitively; leaving the General page re-evaluates with the typed name.
    filename->setText(QStringLiteral("Daily.ZIP"));
    form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
    Type(form.get(), "name", QStringLiteral("Backup v1.2"));
    // The window title follows the typed task name immediately, before OK.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tarnovex Task Properties - [Backup v1.2]"));
    form->SetCurrentPage(TTaskPropertiesForm::pgCompression);
    EXPECT_EQ(filename->text(), QStringLiteral("Backup v1.zip"));
    // A name that already fits stays.
    form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
    Type(form.get(), "name", QStringLiteral("Other"));
    form->SetCurrentPage(TTaskPropertiesForm::pgSource);
    EXPECT_EQ(filename->text(), QStringLiteral("Backup v1.zip"));
    // Turning on separate archives disables the single archive name field.
    Click(form.get(), "compressSeparate");
    EXPECT_FALSE(filename->isEnabled());
}

TEST_F(TaskPropertiesTest, FilterListRemovesAfterConfirmationAndReorders) {
    auto task = CompleteTask();
    // An exclude filter for "*.tmp" is added as row 1, after the task's include-all filter.
    auto exclude = MakeIncludeAllFilter();
    exclude.FilterType = TFilterType::fitExclude;
    exclude.fnWildcard = QStringLiteral("*.tmp");
    task->Filters.push_back(exclude);
    auto form = Open(*task);
    auto* list = Child<QListWidget>(form.get(), "filterList");
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    // Moving row 1 up puts the exclude filter first, and the selection follows it to row 0.
    Click(form.get(), "filterUp");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->text(), FilterCaption(exclude));

    // Modify changes the chosen row only; a preset goes to the top of the list.
    QTimer::singleShot(0, [] {
        auto* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        Type(editor, "filterWildcard", QStringLiteral("*.bak"));
        QTest::keyClick(editor, Qt::Key_Enter);
    });
    Click(form.get(), "filterModify");
    exclude.fnWildcard = QStringLiteral("*.bak");
    EXPECT_EQ(list->item(0)->text(), FilterCaption(exclude));
    EXPECT_EQ(list->item(1)->text(), FilterCaption(MakeIncludeAllFilter()));

    // A declined confirmation leaves both rows in place. The question quotes the caption of the
    // selected filter.
    prompts.confirmAnswer = false;
    Click(form.get(), "filterRemove");
    ASSERT_EQ(prompts.confirmed.size(), 1);
    EXPECT_EQ(
        prompts.confirmed[0],
        QStringLiteral("Confirmation | Remove this filter (%1) from the list?").arg(FilterCaption(exclude)));
    EXPECT_EQ(list->count(), 2);
    prompts.confirmAnswer = true;
    // With confirmation accepted, the selected exclude filter is removed and only the include
    // filter reaches the task.
    Click(form.get(), "filterRemove");
    ASSERT_EQ(list->count(), 1);
    ClickOk(form.get());
    form->ApplyTo(*task);
    ASSERT_EQ(task->Filters.size(), 1u);
    EXPECT_EQ(task->Filters[0].FilterType, TFilterType::fitInclude);
}

TEST_F(TaskPropertiesTest, ScheduleItemsAreSwitchedAndRemoved) {
    // Installs a process-wide caption function for schedule rows. It is reset to nullptr before OK
    // so later tests use the default caption.
    SetScheduleItemCaption(
        [](const TTaskScheduleItem& item) { return QStringLiteral("every %1 hours").arg(item.HourlyValue); });
    auto task = CompleteTask();
    // The two default items are added. Only the second gets 5 hours and the daily kind, so its
    // caption reads "every 5 hours".
    task->Schedule.resize(2);
    task->Schedule[1].HourlyValue = 5;
    task->Schedule[1].Kind = TScheduleKind::skDaily;
    auto form = Open(*task);
    auto* list = Child<QListWidget>(form.get(), "scheduleList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("every 5 hours"));
    // Unchecking row 0 must be stored as Enabled being false on the first item.
    list->item(0)->setCheckState(Qt::Unchecked);
    list->setCurrentRow(1);
    // The confirmation answer defaults to true, so the selected row 1 is removed after exactly one
    // question.
    Click(form.get(), "scheduleRemove");
    ASSERT_EQ(prompts.confirmed.size(), 1);
    EXPECT_EQ(prompts.confirmed[0],
              QStringLiteral("Confirmation | Remove this Schedule (every 5 hours) from the list?"));
    SetScheduleItemCaption(nullptr);
    ClickOk(form.get());
    form->ApplyTo(*task);
    ASSERT_EQ(task->Schedule.size(), 1u);
    EXPECT_EQ(task->Schedule[0].Kind, TScheduleKind::skHourly);
    EXPECT_FALSE(task->Schedule[0].Enabled);
}

TEST_F(TaskPropertiesTest, ResetNowClearsTheErrorFlagAtOnce) {
    auto task = CompleteTask();
    // Raising the flag stamps it with a time, which the state label shows after "ERROR!" in
    // day.month.year order.
    task->RaiseErrorFlag(DateTime::Encode(2026, 3, 2, 10, 0, 0));
    auto form = Open(*task);
    auto* state = Child<QLabel>(form.get(), "errorState");
    EXPECT_EQ(state->text(), QStringLiteral("ERROR! 02.03.2026 10:00:00."));
    form->SetCurrentPage(TTaskPropertiesForm::pgErrorHandling);
    // Reset acts on the task at once: the flag stays cleared even after the dialog is rejected
    // with Escape.
    Click(form.get(), "resetNow");
    EXPECT_FALSE(task->ErrorFlag);
    EXPECT_EQ(state->text(), QStringLiteral("No error"));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(task->ErrorFlag);
}

TEST_F(TaskPropertiesTest, AdvancedPagesStoreTheirOwnValuesOnlyWhenTheDefaultIsOff) {
    auto task = CompleteTask();
    auto form = Open(*task);
    auto* logDefault = Child<QCheckBox>(form.get(), "logDefault");
    auto* logFileName = Child<QLineEdit>(form.get(), "logFileName");
    // While the log default is checked, the file name field is disabled and shows the default
    // name. Unchecking it enables the field for the task's own value.
    EXPECT_TRUE(logDefault->isChecked());
    EXPECT_FALSE(logFileName->isEnabled());
    EXPECT_EQ(logFileName->text(), QStringLiteral("Tarnovex.log"));
    Click(form.get(), "logDefault");
    EXPECT_TRUE(logFileName->isEnabled());
    Type(form.get(), "logFileName", QStringLiteral("docs.log"));
    // Clicking logFiles turns off logging of files, while logging of errors stays on.
    Click(form.get(), "logFiles");
    Click(form.get(), "runProgramsDefault");
    Click(form.get(), "runBefore");
    Type(form.get(), "runBeforeProgram", QStringLiteral("/usr/bin/mount-nas"));
    Click(form.get(), "bandwidthDefault");
    Click(form.get(), "bandwidthUse");
    Child<QSpinBox>(form.get(), "bandwidthValue")->setValue(300);
    // Entry 0 of the measure list is expected to be stored as bmkKBits.
    Child<QComboBox>(form.get(), "measureKind")->setCurrentIndex(0);
    Click(form.get(), "monitorUse");
    Child<QSpinBox>(form.get(), "monitorWaitSeconds")->setValue(90);
    Child<QSpinBox>(form.get(), "retries")->setValue(2);
    // Turning off the e-mail default lets the task store its own server, port and subject. The
    // recipient goes straight into the task's To field.
    Click(form.get(), "emailDefault");
    Type(form.get(), "smtpServer", QStringLiteral("mail.lan"));
    Child<QSpinBox>(form.get(), "smtpPort")->setValue(587);
    Type(form.get(), "emailSubject", QStringLiteral("Docs backup"));
    Type(form.get(), "emailTo", QStringLiteral("me@lan"));
    Child<QComboBox>(form.get(), "cpuPriority")->setCurrentIndex(0);
    // Entry 2 of the battery mode list is expected to be stored as the text "A".
    Child<QComboBox>(form.get(), "powerBatteryMode")->setCurrentIndex(2);
    Click(form.get(), "dialDefault");
    Type(form.get(), "dialEntry", QStringLiteral("wwan0"));
    ClickOk(form.get());
    ASSERT_EQ(form->result(), QDialog::Accepted);
    form->ApplyTo(*task);
    EXPECT_FALSE(task->Log_UseDefault);
    EXPECT_EQ(task->EffectiveLog().FileName, QStringLiteral("docs.log"));
    EXPECT_FALSE(task->EffectiveLog().IncludeFiles);
    EXPECT_TRUE(task->EffectiveLog().IncludeErrors);
    EXPECT_TRUE(task->EffectiveRunPrograms().Before);
    EXPECT_EQ(task->EffectiveRunPrograms().BeforeProgramName, QStringLiteral("/usr/bin/mount-nas"));
    EXPECT_TRUE(task->EffectiveBandwidth().Use);
    EXPECT_EQ(task->EffectiveBandwidth().Value, 300);
    EXPECT_EQ(task->EffectiveBandwidth().MeasureKind, TBandwidthMeasure::bmkKBits);
    EXPECT_TRUE(task->FolderMonitor_Use);
    EXPECT_EQ(task->WaitSeconds, 90);
    EXPECT_EQ(task->MaxNumberOfRetries, 2);
    // The protection and performance default boxes are never clicked, so both default flags must
    // still be true after OK.
    EXPECT_TRUE(task->Protection_UseDefault);
    EXPECT_EQ(task->EffectiveEmailSettings().SmtpServer, QStringLiteral("mail.lan"));
    EXPECT_EQ(task->EffectiveEmailSettings().SmtpServerPort, 587);
    EXPECT_EQ(task->EffectiveEmailSettings().Subject, QStringLiteral("Docs backup"));
    EXPECT_EQ(task->To, QStringLiteral("me@lan"));
    EXPECT_EQ(task->CpuPerformance, 0);
    EXPECT_EQ(task->BatteryMode, QStringLiteral("A"));
    EXPECT_EQ(task->EffectiveDialEntry(), QStringLiteral("wwan0"));
    EXPECT_TRUE(task->Performance_UseDefault);
}

TEST_F(TaskPropertiesTest, TaskPasswordEntriesMustMatch) {
    auto task = CompleteTask();
    auto form = Open(*task);
    // Turning off the protection default lets the task keep its own password. The two entries
    // disagree, so OK reports an error and jumps to the TaskPassword page.
    Click(form.get(), "protectionDefault");
    Type(form.get(), "protectionPassword", QStringLiteral("first"));
    Type(form.get(), "protectionPassword2", QStringLiteral("second"));
    form->SetCurrentPage(TTaskPropertiesForm::pgGeneral);
    ClickOk(form.get());
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors[0],
              Msg("Error | The two Task's passwords entries do not match. Please reenter passwords."));
    EXPECT_EQ(form->CurrentPage(), TTaskPropertiesForm::pgTaskPassword);
    EXPECT_TRUE(form->isVisible());

    // Once both entries match, OK accepts, and EffectiveProtection returns the task's own password
    // because the default is off.
    Type(form.get(), "protectionPassword2", QStringLiteral("first"));
    ClickOk(form.get());
    ASSERT_EQ(form->result(), QDialog::Accepted);
    form->ApplyTo(*task);
    EXPECT_EQ(task->EffectiveProtection().Password, QStringLiteral("first"));
}

TEST_F(TaskPropertiesTest, ScheduleItemsAreAddedAndModifiedThroughTheEditor) {
    auto task = CompleteTask();
    auto form = Open(*task);
    // Queued before the click on scheduleAdd. The kind list is indexed by the enum value, and
    // entry 2 of the daily interval is expected to be stored as ed3rd.
    QTimer::singleShot(0, [] {
        auto* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        Child<QComboBox>(editor, "KindCombo")->setCurrentIndex(static_cast<int>(TScheduleKind::skDaily));
        Child<QComboBox>(editor, "DailyEveryCombo")->setCurrentIndex(2);
        Child<QCheckBox>(editor, "DailyTimeCheck")->setChecked(true);
        Child<QTimeEdit>(editor, "DailyTimeEdit")->setTime(QTime(22, 30, 15));
        Child<QCheckBox>(editor, "DailySaturdayCheck")->setChecked(false);
        QTest::keyClick(editor, Qt::Key_Enter);
    });
    Click(form.get(), "scheduleAdd");
    auto* list = Child<QListWidget>(form.get(), "scheduleList");
    ASSERT_EQ(list->count(), 1);

    // Modify: a single run on a date; Cancel of a second edit changes nothing.
    QTimer::singleShot(0, [] {
        auto* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        Child<QComboBox>(editor, "KindCombo")->setCurrentIndex(static_cast<int>(TScheduleKind::skOnce));
        Child<QDateEdit>(editor, "OnceDateEdit")->setDate(QDate(2027, 1, 15));
        QTest::keyClick(editor, Qt::Key_Enter);
    });
    // Selecting row 0 before Modify makes the editor open with that item's values, so only the
    // kind and the date change.
    list->setCurrentRow(0);
    Click(form.get(), "scheduleModify");
    // The second Modify is cancelled with Escape, so its switch to hourly must not reach the item.
    QTimer::singleShot(0, [] {
        auto* editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        Child<QComboBox>(editor, "KindCombo")->setCurrentIndex(static_cast<int>(TScheduleKind::skHourly));
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    Click(form.get(), "scheduleModify");

    ClickOk(form.get());
    ASSERT_EQ(form->result(), QDialog::Accepted);
    form->ApplyTo(*task);
    ASSERT_EQ(task->Schedule.size(), 1u);
    const TTaskScheduleItem& item = task->Schedule[0];
    EXPECT_EQ(item.Kind, TScheduleKind::skOnce);
    // Compared as a floating-point date value built by DateTime::Encode for the chosen day.
    EXPECT_DOUBLE_EQ(item.OnceRunDate, DateTime::Encode(2027, 1, 15));
    // The daily values entered first are kept with the item.
    EXPECT_EQ(item.DailyEveryNumDays, TEveryNumDays::ed3rd);
    EXPECT_TRUE(item.DailyUseStartTime);
    // The expected start time is built with DateTime::Encode carrying 22:30:15, and SameTime
    // compares the stored time with it.
    EXPECT_TRUE(DateTime::SameTime(item.DailyStartTime, DateTime::Encode(1899, 12, 30, 22, 30, 15)));
    // Index 5 matches the Saturday box cleared in the editor, while index 4 stays set.
    EXPECT_FALSE(item.DailyDays[5]);
    EXPECT_TRUE(item.DailyDays[4]);
}
