-- Thumbnails of downloaded videos, referred to by row id. Starts empty.
create table t_thumbnail (
  thumbnail blob
);
