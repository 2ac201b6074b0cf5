// card_state.cpp - the card library's record of process-wide state (card_state.h).
#include "ads841/card_state.h"

CardState& Card() {
  static CardState card;
  return card;
}

#ifdef ADS841_TEST_BUILD
void CardReset() {
  FaultClearAll();
  CardCloseAll();
  OpenFailureClearAll();
  SimReset();
}
#endif
