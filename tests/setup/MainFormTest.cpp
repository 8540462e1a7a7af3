// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/MainForm.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/WorkingFolder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using sonmira::testing::FakeMedia;
using sonmira::testing::MessageSeen;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder with an "exp" subfolder, fake media and output, and a shown form
// built on them. Order of members matters: m_dir is read from m_folder, so m_folder comes first.
// m_form takes m_media and m_output, so they are declared before it and outlive it.
class MainFormTest : public ::testing::Test {
protected:
    // The form is shown before each test so its widgets get the simulated clicks, keys and focus
    // as an open window would.
    void SetUp() override { m_form.show(); }

    void write(const fs::path& path, const std::string& text) {
        // The stream is a temporary that is closed, and so flushed, before write returns, so the
        // file is complete when the form loads it. Binary mode keeps each "\n" as written.
        std::ofstream(m_dir / path, std::ios::binary) << text;
    }
    template <typename Widget> Widget* child(const char* name) {
        // The widget is looked up by object name. A missing one records a failure naming it and
        // returns nullptr.
        auto* widget = m_form.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Collects the list's lines as displayed text, in row order.
    QStringList listLines() {
        QStringList lines;
        auto* list = child<QListWidget>("ListBox1");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    // Clicks "Load Parameters" and picks `path` in the dialog (empty: cancels it).
    void loadThroughDialog(const QString& path) {
        // The answer is registered before the click because the dialog runs modally inside the
        // click and would block it. Any modal that is not a file dialog gets false.
        sonmira::testing::answerNextModal([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr)
                return false;
            if (path.isEmpty()) {
                dialog->reject();
                return true;
            }
            // Typed as the experimenter would: selectFile() leaves a focused name box alone.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            EXPECT_NE(name, nullptr);
            if (name != nullptr)
                name->setText(path);
            static_cast<QDialog*>(dialog)->accept();
            return true;
        });
        QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    }
    bool enabled(const char* button) { return child<QPushButton>(button)->isEnabled(); }

    // The folder is made with an "exp" subfolder, which the tests write parameter files into. The
    // cancel test loads "default.ini" by a relative name, so m_dir is also the working directory
    // when each test starts.
    const sonmira::testing::WorkingFolder m_folder{{"exp"}, ""};
    const fs::path m_dir = m_folder.path();
    FakeMedia m_media;
    sonmira::testing::FakeOutput m_output;
    TForm1 m_form{m_media, m_output};
};

// Three pairs with isi 250. pair2 plays the same sound twice. pair3 gives one name and is listed
// with a double space.
const char* const kThreePairs = "[nStim]\nnStimuli=3\n[Test]\nisi=250\n[Stimuli]\n"
                                "pair1=a.wav,b.wav\npair2=c.wav,c.wav\npair3=d.wav\n";

// Before any load, both boxes show their designed text and the test state holds the same. Only
// Button1 is enabled, because no pairs are loaded yet.
TEST_F(MainFormTest, StartsWithOnlyLoadEnabledAndTheDesignedTexts) {
    EXPECT_EQ(m_form.windowTitle(), "Sonmira");
    EXPECT_EQ(child<QLineEdit>("SubjectEdit")->text(), "SubjectName");
    // What the box shows is where the results go.
    EXPECT_EQ(child<QLineEdit>("FileEdit")->text(), "Out.dat");
    EXPECT_EQ(m_form.testState().Subject, "SubjectName");
    EXPECT_EQ(m_form.testState().ResultsFileName, "Out.dat");
    EXPECT_EQ(child<QListWidget>("ListBox1")->count(), 0);
    EXPECT_TRUE(enabled("Button1"));
    EXPECT_FALSE(enabled("Button2"));
    EXPECT_FALSE(enabled("Button3"));
}

// Both boxes copy their text into the test state exactly as typed. Blanks around the subject are
// kept, "x" typed after "Out.dat" makes "Out.datx", and deleting everything gives an empty name.
TEST_F(MainFormTest, TextBoxesSetTheNamesAsTyped) {
    auto* subject = child<QLineEdit>("SubjectEdit");
    subject->clear();
    QTest::keyClicks(subject, " Anna B ");
    EXPECT_EQ(m_form.testState().Subject, " Anna B ");

    auto* results = child<QLineEdit>("FileEdit");
    QTest::keyClicks(results, "x");
    EXPECT_EQ(m_form.testState().ResultsFileName, "Out.datx");
    results->selectAll();
    QTest::keyClick(results, Qt::Key_Delete);
    EXPECT_EQ(m_form.testState().ResultsFileName, "");
}

// Walks the focus chain from SubjectEdit and keeps only widgets that take Tab focus, until six
// names are collected. The chain is circular, so fewer such widgets would show up as repeated
// names.
TEST_F(MainFormTest, TabOrderFollowsTheDesign) {
    QStringList order;
    QWidget* widget = child<QLineEdit>("SubjectEdit");
    while (order.size() < 6) {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, (QStringList{"SubjectEdit", "Button1", "ListBox1", "Button2", "FileEdit",
                                  "Button3"}));
}

// Loading numbers the lines from 0 and makes the first row current. It enables Buttons 2 and 3,
// keeps the path as chosen and reads isi=250.
TEST_F(MainFormTest, LoadListsPairsSelectsTheFirstAndEnablesButtons) {
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));

    EXPECT_EQ(listLines(), (QStringList{"0 a.wav b.wav", "1 c.wav c.wav", "2  d.wav"}));
    EXPECT_EQ(child<QListWidget>("ListBox1")->currentRow(), 0);
    EXPECT_TRUE(enabled("Button2"));
    EXPECT_TRUE(enabled("Button3"));
    EXPECT_EQ(m_form.testState().ParamFileName, (m_dir / "exp/three.ini").string());
    EXPECT_EQ(m_form.testState().Isi, 250);
    // The chosen file's folder becomes the working directory: sound names resolve there.
    EXPECT_EQ(fs::current_path(), m_dir / "exp");
}

// Loading a file without pairs after one with pairs clears both the list and the pairs. It
// disables the buttons again but still records the new file name.
TEST_F(MainFormTest, LoadWithoutPairsEmptiesTheListAndDisablesButtons) {
    write("exp/three.ini", kThreePairs);
    write("exp/none.ini", "[Test]\nisi=5\n");
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));
    loadThroughDialog(QString::fromStdString((m_dir / "exp/none.ini").string()));
    EXPECT_EQ(m_form.testState().ParamFileName, (m_dir / "exp/none.ini").string());

    EXPECT_TRUE(listLines().isEmpty());
    EXPECT_TRUE(m_form.testState().Pairs.empty());
    EXPECT_FALSE(enabled("Button2"));
    EXPECT_FALSE(enabled("Button3"));
}

// Cancelling makes the form load "default.ini" by relative name. That name is what ParamFileName
// holds, and the file is the one written into m_dir.
TEST_F(MainFormTest, CancellingTheDialogLoadsDefaultIniFromTheWorkingDirectory) {
    write("default.ini", "[nStim]\nnStimuli=1\n[Stimuli]\npair1=x.wav,y.wav\n");
    loadThroughDialog({});
    EXPECT_EQ(m_form.testState().ParamFileName, "default.ini");
    EXPECT_EQ(listLines(), QStringList{"0 x.wav y.wav"});
}

// The dialog is made on first use; making a new one for every use would forget the name.
TEST_F(MainFormTest, SecondUseOfTheDialogFillsInTheNameChosenBefore) {
    // The first use types the full path. The second use should show only the file name,
    // "three.ini", in the name box.
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));

    QString filledIn = "(no dialog)";
    sonmira::testing::answerNextModal([&filledIn](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr)
            return false;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        EXPECT_NE(name, nullptr);
        if (name != nullptr)
            filledIn = name->text();
        dialog->reject();
        return true;
    });
    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_EQ(filledIn, "three.ini");
}

// The dialog shows files ending in .ini whatever the case of the ending, and hides other.txt.
TEST_F(MainFormTest, DialogListsParameterFilesInAnyCase) {
    write("exp/upper.INI", "");
    write("exp/lower.ini", "");
    write("exp/other.txt", "");
    QStringList shown;
    sonmira::testing::answerNextModal([&shown, this](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr)
            return false;
        dialog->setDirectory(QString::fromStdString((m_dir / "exp").string()));
        // The dialog's view fills in after the folder is set, so the test waits before reading the
        // rows. They are sorted afterwards because their order is not fixed.
        QTest::qWait(200);
        auto* view = dialog->findChild<QAbstractItemView*>("listView");
        EXPECT_NE(view, nullptr);
        for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
            shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog->reject();
        return true;
    });
    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"lower.ini", "upper.INI"}));
}

// Row 1 is c.wav twice. The log shows its first sound, then a pause of isi (250 ms), then its
// second sound.
TEST_F(MainFormTest, PlayExamplePlaysFirstThenPauseThenSecond) {
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));
    child<QListWidget>("ListBox1")->setCurrentRow(1);
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_EQ(m_media.log(),
              (std::vector<std::string>{"played c.wav", "paused 250 ms", "played c.wav"}));
}

// The experimenter listening is told what the listener would not have heard as set up.
TEST_F(MainFormTest, PlayExampleSplitBySilenceSaysSo) {
    // The script makes pair 0 report one underrun while its first sound plays. The message then
    // names a.wav and explains the split. Both sounds are still played.
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));
    FakeMedia::PairScript split;
    split.underruns = 1;
    split.firstSplit = true;
    m_media.scriptPair(0, split);

    MessageSeen seen;
    sonmira::testing::closeNextMessageBox(seen);
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);

    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text.toStdString(),
              "The pair was not heard as the parameter file sets it: \"a.wav\" was "
              "split by silence: the sound output ran out of samples while it played "
              "(an underrun).");
    EXPECT_EQ(m_media.played(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// Ctrl+click on the selected line takes Qt's single selection away but keeps the current row.
TEST_F(MainFormTest, PlayExampleWithNoLineSelectedPlaysNothingAndSaysNothing) {
    // Here the current row stays 1 but nothing is selected. Play goes by the selection, so it
    // plays nothing and opens no message.
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));
    auto* list = child<QListWidget>("ListBox1");
    list->setCurrentRow(1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(1)).center());
    ASSERT_TRUE(list->selectedItems().isEmpty());
    ASSERT_EQ(list->currentRow(), 1);

    // A message box would block the click until the test times out.
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_TRUE(m_media.log().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A negative isi gives a pause of 0 ms. Names without an extension are played as written.
TEST_F(MainFormTest, NegativeIsiPausesZero) {
    write("neg.ini", "[nStim]\nnStimuli=1\n[Test]\nisi=-5\n[Stimuli]\npair1=a,b\n");
    loadThroughDialog(QString::fromStdString((m_dir / "neg.ini").string()));
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_EQ(m_media.log(), (std::vector<std::string>{"played a", "paused 0 ms", "played b"}));
}

// When the first sound fails, the error is shown in a critical box titled "Sonmira", with a full
// stop added after its last letter. b.wav is never played, and Play stays enabled for another try.
TEST_F(MainFormTest, UnplayableFirstSoundShowsTheErrorAndPlaysNothingMore) {
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));
    m_media.failOn("a.wav", "Cannot play \"a.wav\": No such file or directory");

    MessageSeen seen;
    sonmira::testing::closeNextMessageBox(seen);
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);

    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Sonmira");
    EXPECT_TRUE(seen.critical);
    EXPECT_EQ(seen.text, "Cannot play \"a.wav\": No such file or directory.");
    EXPECT_TRUE(m_media.log().empty());
    EXPECT_TRUE(enabled("Button2"));
}

// device= in [Output] chooses the output before playing. volume=40 does not stop the pair from
// playing.
TEST_F(MainFormTest, PlayExamplePlaysToTheFilesOutputWhateverItsVolume) {
    write("exp/out.ini", std::string(kThreePairs) + "[Output]\ndevice=othersink\nvolume=40\n");
    loadThroughDialog(QString::fromStdString((m_dir / "exp/out.ini").string()));
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_EQ(m_output.log(), (std::vector<std::string>{"chose othersink"}));
    EXPECT_EQ(m_media.played(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// When the output is refused, its whole text reaches the message box, including the output named
// and the list of outputs. Nothing is played.
TEST_F(MainFormTest, PlayExampleToAMissingOutputSaysWhyAndPlaysNothing) {
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));
    m_output.refuse("Cannot play to the output: the output \"usb\" that device= in [Output] names "
                    "does not exist. The outputs are:\n  testsink (Test)");
    MessageSeen seen;
    sonmira::testing::closeNextMessageBox(seen);
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_TRUE(seen.text.contains("\"usb\"")) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains("testsink (Test)")) << seen.text.toStdString();
    EXPECT_TRUE(m_media.log().empty());
}

// LoadParameters is called directly, without the dialog. The bad volume is reported at load, yet
// the pairs are still listed. Play reports the same problem again and touches neither the output
// nor the media.
TEST_F(MainFormTest, UnreadableOutputKeyIsShownAtLoadAndPlaysNothing) {
    write("exp/bad.ini", std::string(kThreePairs) + "[Output]\nvolume=half\n");
    MessageSeen atLoad;
    sonmira::testing::closeNextMessageBox(atLoad);
    m_form.LoadParameters((m_dir / "exp/bad.ini").string());
    EXPECT_TRUE(atLoad.text.contains("volume=half")) << atLoad.text.toStdString();
    EXPECT_TRUE(enabled("Button2")) << "the pairs are listed";

    MessageSeen atPlay;
    sonmira::testing::closeNextMessageBox(atPlay);
    QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_TRUE(atPlay.text.contains("volume=half")) << atPlay.text.toStdString();
    EXPECT_TRUE(m_media.log().empty());
    EXPECT_TRUE(m_output.log().empty());
}

// The refused count leaves Run disabled. The message quotes the file name as given and the value.
TEST_F(MainFormTest, RefusedPairCountSaysWhichFileAndValue) {
    write("huge.ini", "[nStim]\nnStimuli=2147483647\n");
    MessageSeen seen;
    sonmira::testing::closeNextMessageBox(seen);
    m_form.LoadParameters("huge.ini");
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.text.contains("\"huge.ini\"")) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains("2147483647")) << seen.text.toStdString();
    EXPECT_FALSE(enabled("Button3"));
}

// setTestWindow puts a plain dialog in place of the test window. The answer checks that this
// dialog is the modal one, then accepts it so the click returns.
TEST_F(MainFormTest, RunTestShowsTheTestWindowModally) {
    QDialog testWindow;
    m_form.setTestWindow(&testWindow);
    write("exp/three.ini", kThreePairs);
    loadThroughDialog(QString::fromStdString((m_dir / "exp/three.ini").string()));
    bool wasModal = false;
    sonmira::testing::answerNextModal([&](QWidget* modal) {
        wasModal = modal == &testWindow;
        testWindow.accept();
        return true;
    });
    QTest::mouseClick(child<QPushButton>("Button3"), Qt::LeftButton);
    EXPECT_TRUE(wasModal);
}

} // namespace
