#include "shell/login_state.h"

LoginState login;
