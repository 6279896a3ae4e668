#include "app/cardsources/CardSourceList.h"
