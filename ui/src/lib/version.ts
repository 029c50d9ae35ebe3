/** The launcher's version: the footer shows it and the back end's update check compares with it. */
export const APP_VERSION = "0.1.0";
