// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SonmiraApplication.h"
#include "media/SoundBackend.h"
#include "run/RandomSource.h"
#include "run/Unit2.h"
#include "setup/MainForm.h"

// Reads no command line, environment or stored setting: a test is described by its
// parameter file and the two names typed into the setup window.
int main(int argc, char** argv) {
    // Before any window: every start of the program draws the same trial orders.
    sonmira::run::RandomSource random;
    const std::unique_ptr<sonmira::media::SoundBackend> sound = sonmira::media::makeSoundBackend();

    SonmiraApplication app(argc, argv);
    TForm1 form1(sound->player());
    TForm2 form2(form1.testState(), sound->player(), sound->pause(), random, &form1);
    form1.setTestWindow(&form2);
    form1.show();
    return app.exec();
}
