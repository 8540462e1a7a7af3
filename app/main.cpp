// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InformationOptions.h"
#include "app/SonmiraApplication.h"
#include "media/SoundBackend.h"
#include "run/RandomSource.h"
#include "run/Unit2.h"
#include "setup/MainForm.h"

#include <csignal>
#include <iostream>

// Reads no command line beyond --help and --version, no environment and no stored setting: a
// test is described by its parameter file and the two names typed into the setup window.
int main(int argc, char** argv) {
    // A write past a file size limit (ulimit -f) then fails with EFBIG, which every writer
    // reports and cuts back, instead of killing the process mid-record.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before the sound backend and the application object: neither question needs a sound
    // device or a display.
    if (const auto status = answerInformationOptions(argc, argv, std::cout))
        return *status;
    // Before any window: without a seed key, every start of the program draws the same trial
    // orders.
    sonmira::run::RandomSource random;
    const std::unique_ptr<sonmira::media::SoundBackend> sound = sonmira::media::makeSoundBackend();

    SonmiraApplication app(argc, argv);
    TForm1 form1(sound->player(), sound->output());
    TForm2 form2(form1.testState(), sound->player(), sound->pause(), sound->output(), random,
                 &form1);
    form1.setTestWindow(&form2);
    form1.show();
    return app.exec();
}
