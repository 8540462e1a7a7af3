// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace sonmira::report {

// Sensitivity in the same-different task under the two observer models of Macmillan and
// Creelman's Detection Theory. Rates are P("different" | pair differs) for hits and
// P("different" | pair is the same) for false alarms.

struct Rates {
    double hit = 0.0;
    double falseAlarm = 0.0;
};

// The differencing (roving) observer answers "different" when the two observations differ by
// more than k.
struct DifferencingFit {
    double dPrime = 0.0;
    double k = 0.0;
};

// Solves k from F, then d' from H. H never falls below F in this model, so H <= F gives d' 0.
// Throws std::domain_error unless both rates lie strictly between 0 and 1.
DifferencingFit differencingDPrime(Rates rates);

// Independent-observation model: p = Φ((z(H) - z(F))/2), d' = 2 z(1/2 + 1/2 √(2p - 1)),
// negative when p < 1/2. Throws std::domain_error unless both rates lie strictly in (0, 1).
double independentObservationDPrime(Rates rates);

// The log-linear rate (n + 0.5)/(N + 1), which stays inside (0, 1) for any count.
double logLinearRate(int count, int total);

} // namespace sonmira::report
