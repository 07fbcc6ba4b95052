# Run by the install: puts the udev rule where udev reads rules and says
# where it went. udev reads rules from its own directory, which its
# pkg-config module names (udevdir: /lib/udev or /usr/lib/udev on Debian),
# from /etc/udev/rules.d and /run/udev/rules.d, and systemd's udev also from
# /usr/local/lib/udev/rules.d; never from under another prefix.
#
# The directory is decided at install time, with the prefix the install
# uses: TAVRO_UDEV_RULES_DIR when it was given (absolute, or under the
# prefix); lib/udev/rules.d under the prefix /usr, so that the Debian
# package keeps the rule under its own prefix; else TAVRO_UDEVDIR/rules.d,
# from pkg-config's udev module when the build was configured; else
# lib/udev/rules.d under the prefix.
#
# Set by the install's code: TAVRO_UDEV_RULE (the rule file),
# TAVRO_UDEV_RULES_DIR and TAVRO_UDEVDIR ("" when not known).
if(TAVRO_UDEV_RULES_DIR)
  set(rules_dir ${TAVRO_UDEV_RULES_DIR})
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR NOT TAVRO_UDEVDIR)
  set(rules_dir lib/udev/rules.d)
else()
  set(rules_dir ${TAVRO_UDEVDIR}/rules.d)
endif()
if(NOT IS_ABSOLUTE "${rules_dir}")
  set(rules_dir ${CMAKE_INSTALL_PREFIX}/${rules_dir})
endif()
file(INSTALL ${TAVRO_UDEV_RULE} DESTINATION ${rules_dir}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

get_filename_component(rule_name ${TAVRO_UDEV_RULE} NAME)
set(udev_rules_dirs /etc/udev/rules.d /run/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d
  /lib/udev/rules.d)
list(FIND udev_rules_dirs ${rules_dir} udev_reads_it)
if(udev_reads_it GREATER -1)
  message(STATUS "udev rule: ${rules_dir}/${rule_name}; as root, run udevadm control --reload "
    "and plug the pad in again")
else()
  message(STATUS "udev rule: ${rules_dir}/${rule_name}, where udev does not look: as root, copy it to "
    "/etc/udev/rules.d/, run udevadm control --reload and plug the pad in again")
endif()
