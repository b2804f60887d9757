#include "ClosingBook.h"
