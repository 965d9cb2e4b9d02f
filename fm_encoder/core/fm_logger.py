import logging
import logging.config

import palvex.zelkor_engine as ze

logging.basicConfig(level=logging.WARNING, format="%(asctime)s %(name)s %(levelname)s: %(message)s")


def log_c(msg: str):
    ze.log_encoder(msg, ze.log_level_type.critical)


def log_e(msg: str):
    ze.log_encoder(msg, ze.log_level_type.error)


def log_w(msg: str):
    ze.log_encoder(msg, ze.log_level_type.warning)


def log_i(msg: str):
    ze.log_encoder(msg, ze.log_level_type.info)


def log_d(msg: str):
    ze.log_encoder(msg, ze.log_level_type.debug)


def log_t(msg: str):
    ze.log_encoder(msg, ze.log_level_type.trace)
