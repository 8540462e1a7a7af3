// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/Unit2.h"
#include "tests/support/FakeMedia.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/WorkingFolder.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace sonmira::testing {

// The test window on the fake media, in the experiment folder "exp" beside "Images": two
// pairs once, a 100 ms pause, the subject S, the results file out.dat.
class TestWindowFixture : public ::testing::Test {
protected:
    TestWindowFixture() {
        m_test.NStimuli = 2;
        m_test.Pairs = {{0, "a.wav", "a.wav"}, {1, "a.wav", "b.wav"}};
        m_test.Isi = 100;
        m_test.Repeats = 1;
        m_test.Subject = "S";
        m_test.ResultsFileName = "out.dat";
    }

    template <typename Widget = QPushButton> Widget* child(const char* name) {
        auto* widget = m_form2.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Shows the test window modally, as "RUN TEST" does, and runs `whileShown` in it.
    int showModal(std::function<void()> whileShown) {
        answerNextModal([this, whileShown](QWidget* modal) {
            if (modal != &m_form2)
                return false;
            whileShown();
            return true;
        });
        return m_form2.exec();
    }
    void clickStart() { QTest::mouseClick(child("Button1"), Qt::LeftButton); }
    // The results file's records, without the header's lines.
    std::vector<std::string> records() {
        std::ifstream in(m_dir / "exp/out.dat", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with(";"))
                lines.push_back(line);
        return lines;
    }

    const WorkingFolder m_folder{{"exp", "Images"}, "exp"};
    const std::filesystem::path m_dir = m_folder.path();
    setup::TestState m_test;
    FakeMedia m_media;
    FakeOutput m_output;
    run::RandomSource m_random;
    TForm2 m_form2{m_test, m_media, m_media, m_output, m_random};
};

} // namespace sonmira::testing
