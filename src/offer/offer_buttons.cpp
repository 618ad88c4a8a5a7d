/*
 * Defines run_offer for the ten OFFER buttons, each passing its own name to
 * offer_common::run_offer_for.
 */
#include "offer/offer_buttons.h"

#include "offer/offer_common.h"

// With k = 3 this defines offer3::run_offer, which passes "offer3", the name its sheet is looked
// up by.
#define VARNELLE_OFFER_BUTTON(k)                                                                                       \
    namespace offer##k {                                                                                               \
    void run_offer(HostWindow& host) { offer_common::run_offer_for(host, QStringLiteral("offer" #k)); }               \
    }
VARNELLE_OFFER_BUTTON(1)
VARNELLE_OFFER_BUTTON(2)
VARNELLE_OFFER_BUTTON(3)
VARNELLE_OFFER_BUTTON(4)
VARNELLE_OFFER_BUTTON(5)
VARNELLE_OFFER_BUTTON(6)
VARNELLE_OFFER_BUTTON(7)
VARNELLE_OFFER_BUTTON(8)
VARNELLE_OFFER_BUTTON(9)
VARNELLE_OFFER_BUTTON(10)
#undef VARNELLE_OFFER_BUTTON
