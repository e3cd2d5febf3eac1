/*
 * Defines the one LoginState, which starts with its header's default values.
 */
#include "state/login_state.h"

LoginState login;
