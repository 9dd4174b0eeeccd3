#!/usr/bin/env run
//! inner doc
/** outer /* nested */ doc */
fn f() {} /* tail */ // end
